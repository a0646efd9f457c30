/*
 * Reads the screen's size from $KORAL_SCREEN as WIDTHxHEIGHT, and gives the default ScreenSize
 * when the variable is missing or malformed.
 */
#include "platform/system/screen.h"

#include <charconv>
#include <cstdlib>

namespace platform {

std::optional<ScreenSize> parse_screen_size(std::string_view text) {
  const auto x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  ScreenSize s;
  const auto w = std::from_chars(text.data(), text.data() + x, s.width);
  const auto h = std::from_chars(text.data() + x + 1, text.data() + text.size(), s.height);
  // Each number must fill its whole side of the first x and be positive: "80x60x1" fails because
  // the height parse stops at the second x, and "x600" because the width side is empty.
  if (w.ec != std::errc{} || w.ptr != text.data() + x || h.ec != std::errc{} || h.ptr != text.data() + text.size() ||
      s.width <= 0 || s.height <= 0)
    return std::nullopt;
  return s;
}

ScreenSize screen_size() {
  if (const char* t = std::getenv("KORAL_SCREEN"))
    if (auto s = parse_screen_size(t)) return *s;
  return ScreenSize{};
}

}  // namespace platform
