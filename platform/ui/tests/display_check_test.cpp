#include "platform/ui/display_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> env;
  bool can_show;
};

TEST(DisplayCheck, TellsWhetherAWindowCanBeShown) {
  const Case cases[] = {
      {"nothing set", {}, false},
      {"empty variables count as unset", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, false},
      {"X11 display", {{"DISPLAY", ":0"}}, true},
      {"Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {"offscreen needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {"xcb without DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {"xcb with options and DISPLAY", {{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":1"}}, true},
      {"wayland without WAYLAND_DISPLAY", {{"QT_QPA_PLATFORM", "wayland"}}, false},
      {"wayland falling back to xcb with DISPLAY", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
  };
  for (const Case& c : cases) {
    const auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    const auto why = platform::missing_display(env);
    EXPECT_EQ(!why.has_value(), c.can_show) << c.what << (why ? ": " + *why : std::string());
    if (why) {
      EXPECT_FALSE(why->empty()) << c.what;
    }
  }
}

}  // namespace
