#pragma once
// The file dialogs the pages open ("Browse", "Import", "Export"), behind a
// small port so that tests answer them; the program's face is QFileDialog.

#include <optional>
#include <string>

class QWidget;

namespace airmast::views {

struct FileRequest {
  std::string caption;
  // "Firmware Files (*.elf)|*.elf|All Files (*.*)|*.*|": pairs of a name and
  // its patterns, each followed by "|".
  std::string filter;
  std::string file_name;          // preset name, e.g. "AllowedAddr.mac"
  std::string default_extension;  // without the dot
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> open_file(const FileRequest& request) = 0;
  // Asks before replacing an existing file.
  virtual std::optional<std::string> save_file(const FileRequest& request) = 0;
};

class QtFileChooser final : public FileChooser {
 public:
  explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  std::optional<std::string> open_file(const FileRequest& request) override;
  std::optional<std::string> save_file(const FileRequest& request) override;

 private:
  QWidget* parent_;
};

// "Name (*.x)|*.x|All Files (*.*)|*.*|" as Qt writes filters: "Name (*.x);;All Files (*.*)".
std::string qt_file_filter(const std::string& filter);

}  // namespace airmast::views
