#include "airmast/session/hex_text.h"

namespace airmast {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool is_hex_text(std::string_view text, std::size_t count) {
  if (text.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (hex_digit(text[i]) < 0) return false;
  }
  return true;
}

std::uint32_t hex_text_to_number(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

bool check_two_digit_hex_entry(std::string& text, platform::MessageBox& boxes, std::string_view caption) {
  if (text.size() != 2 || is_hex_text(text, 2)) return true;
  boxes.show("Invalid HexDigit", caption, platform::MessageIcon::kInformation);
  text.clear();
  return false;
}

}  // namespace airmast
