#pragma once
// What every small dialog of the session needs besides its owner: where its
// message boxes go, which caption they carry, the profile, the own address
// and the window that shows it.

#include <functional>
#include <string_view>

#include "airmast/session/child_windows.h"
#include "airmast/session/settings.h"
#include "platform/net/own_address.h"
#include "platform/ui/message_box.h"

namespace airmast {

struct DialogContext {
  platform::MessageBox& boxes;
  AirmastSettings& settings;
  const platform::OwnAddress& own_address;
  ChildWindows& windows;
  // The caption of the current wording ("Airmast" or the bridge's).
  std::function<std::string_view()> caption;
};

}  // namespace airmast
