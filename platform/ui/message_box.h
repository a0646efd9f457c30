#pragma once
// Message boxes as the programs' logic sees them: a text, a caption, an icon
// and a choice of buttons, answered with the button that closed the box.
// Programs put a view behind it; tests record what would have been shown.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class MessageIcon { kNone, kInformation, kStop, kQuestion, kWarning };
enum class MessageButtons { kOk, kYesNo };
enum class MessageResult { kOk, kYes, kNo };

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual MessageResult show(std::string_view text, std::string_view caption, MessageIcon icon,
                             MessageButtons buttons = MessageButtons::kOk) = 0;
};

// Writes each box to standard error and answers OK (or Yes): for programs
// that run without a window, such as the device emulator.
class StderrMessageBox final : public MessageBox {
 public:
  MessageResult show(std::string_view text, std::string_view caption, MessageIcon icon,
                     MessageButtons buttons) override;
};

// Keeps every box shown, in order, and answers with `answer` for Yes/No boxes.
class RecordingMessageBox final : public MessageBox {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageIcon icon;
    MessageButtons buttons;
  };

  MessageResult show(std::string_view text, std::string_view caption, MessageIcon icon,
                     MessageButtons buttons) override;

  const std::vector<Shown>& shown() const { return shown_; }
  // The texts alone, which is what most checks compare.
  std::vector<std::string> texts() const;
  void clear() { shown_.clear(); }
  void set_answer(MessageResult answer) { answer_ = answer; }

 private:
  std::vector<Shown> shown_;
  MessageResult answer_ = MessageResult::kYes;
};

}  // namespace platform
