#pragma once
// The screen's shape, which chooses between the pages' landscape and
// portrait templates. A window front end knows the real screen; without one
// $KORAL_SCREEN ("WIDTHxHEIGHT") stands for it, else a landscape screen.

#include <optional>
#include <string_view>

namespace platform {

struct ScreenSize {
  int width = 1024;
  int height = 768;
  bool taller_than_wide() const { return height > width; }
};

std::optional<ScreenSize> parse_screen_size(std::string_view text);
ScreenSize screen_size();

}  // namespace platform
