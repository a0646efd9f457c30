#include "platform/ui/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {
bool set(const EnvLookup& env, const char* name) {
  const char* value = env(name);
  return value && *value;
}
}  // namespace

std::optional<std::string> missing_display(const EnvLookup& env) {
  const bool x11 = set(env, "DISPLAY");
  const bool wayland = set(env, "WAYLAND_DISPLAY");
  if (set(env, "QT_QPA_PLATFORM")) {
    // The value may list fallbacks ("wayland;xcb") and options ("xcb:foo").
    const std::string_view platform = env("QT_QPA_PLATFORM");
    const std::string_view first = platform.substr(0, platform.find_first_of(";:"));
    if (first == "xcb" && !x11) return "QT_QPA_PLATFORM is xcb but DISPLAY is not set";
    if (first.starts_with("wayland") && !wayland) {
      if (platform.find("xcb") != std::string_view::npos && x11) return std::nullopt;
      return "QT_QPA_PLATFORM is " + std::string(first) + " but WAYLAND_DISPLAY is not set";
    }
    return std::nullopt;
  }
  if (x11 || wayland) return std::nullopt;
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set "
         "(QT_QPA_PLATFORM=offscreen draws without one)";
}

bool check_display(const char* program) {
  const auto why = missing_display([](const char* name) { return std::getenv(name); });
  if (!why) return true;
  std::fprintf(stderr, "%s: %s\n", program, why->c_str());
  return false;
}

}  // namespace platform
