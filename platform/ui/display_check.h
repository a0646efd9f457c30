#pragma once
// Whether a windowed program can open its windows here. Qt aborts the
// process when its platform finds no display, so the programs ask first and
// leave with a sentence and status 2 instead.

#include <functional>
#include <optional>
#include <string>

namespace platform {

using EnvLookup = std::function<const char*(const char*)>;

// Why no window can be shown with this environment, or nothing when one can:
// QT_QPA_PLATFORM names a platform (an X11 or Wayland one needs its
// display variable too), or DISPLAY or WAYLAND_DISPLAY is set.
std::optional<std::string> missing_display(const EnvLookup& env);

// The same for this process; when no window can be shown, writes
// "PROGRAM: ..." to standard error and returns false.
bool check_display(const char* program);

// The exit status of a windowed program started where it cannot show a window.
inline constexpr int kNoDisplayExit = 2;

}  // namespace platform
