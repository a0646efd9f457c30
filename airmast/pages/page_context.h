#pragma once
// What every configuration page needs from the program around it: message
// boxes, and the caption of the current wording for them.

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/message_box.h"

namespace airmast {

struct PageContext {
  platform::MessageBox& boxes;
  std::function<std::string_view()> caption;

  void error(std::string_view text) const { boxes.show(text, caption(), platform::MessageIcon::kStop); }
  void information(std::string_view text) const {
    boxes.show(text, caption(), platform::MessageIcon::kInformation);
  }
};

// printf-style formatting of one number into a message ("... (%d) ...").
std::string format_message(std::string_view pattern, long long value);

}  // namespace airmast
