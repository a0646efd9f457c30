#include "platform/ui/message_box.h"

#include <cstdio>

namespace platform {

MessageResult StderrMessageBox::show(std::string_view text, std::string_view caption, MessageIcon,
                                     MessageButtons buttons) {
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  return buttons == MessageButtons::kYesNo ? MessageResult::kYes : MessageResult::kOk;
}

MessageResult RecordingMessageBox::show(std::string_view text, std::string_view caption, MessageIcon icon,
                                        MessageButtons buttons) {
  shown_.push_back(Shown{std::string(text), std::string(caption), icon, buttons});
  return buttons == MessageButtons::kYesNo ? answer_ : MessageResult::kOk;
}

std::vector<std::string> RecordingMessageBox::texts() const {
  std::vector<std::string> out;
  out.reserve(shown_.size());
  for (const auto& box : shown_) out.push_back(box.text);
  return out;
}

}  // namespace platform
