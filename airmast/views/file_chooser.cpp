/*
 * Turns the pages' file requests into a modal QFileDialog. qt_file_filter rewrites the
 * pipe-separated filter into Qt's form, run sets up one dialog for either opening or saving, and
 * the two chooser methods differ only in the accept mode they pass. A cancelled dialog or an empty
 * selection gives nothing back.
 */
#include "airmast/views/file_chooser.h"

#include <QFileDialog>

#include <vector>

#include "platform/ui/qt_text.h"

namespace airmast::views {

// Splits at each '|' and keeps the even-indexed pieces, the names: "Firmware Files
// (*.elf)|*.elf|All Files (*.*)|*.*|" splits into four pieces and gives "Firmware Files
// (*.elf);;All Files (*.*)".
std::string qt_file_filter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : filter) {
    if (c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // A trailing '|' leaves an empty part here, which is not pushed, so pieces stay in name and
  // pattern pairs.
  if (!part.empty()) parts.push_back(part);
  // The names already carry their patterns in brackets, which is what Qt reads.
  std::string out;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    if (!out.empty()) out += ";;";
    out += parts[i];
  }
  return out;
}

namespace {

std::optional<std::string> run(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, platform::qt_text(request.caption));
  dialog.setAcceptMode(mode);
  // Opening only accepts an existing file; saving accepts any name.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilter(platform::qt_text(qt_file_filter(request.filter)));
  dialog.setDefaultSuffix(platform::qt_text(request.default_extension));
  // A name of patterns ("*.elf") is a filter, not a name to preset.
  if (!request.file_name.empty() && request.file_name.find('*') == std::string::npos) {
    dialog.selectFile(platform::qt_text(request.file_name));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return platform::std_text(dialog.selectedFiles().front());
}

}  // namespace

std::optional<std::string> QtFileChooser::open_file(const FileRequest& request) {
  return run(parent_, request, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtFileChooser::save_file(const FileRequest& request) {
  return run(parent_, request, QFileDialog::AcceptSave);
}

}  // namespace airmast::views
