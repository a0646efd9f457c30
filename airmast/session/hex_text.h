#pragma once
// Checks for the byte-by-byte hexadecimal entry fields (WEP key bytes, MAC
// filter entries).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/message_box.h"

namespace airmast {

// True when each of the first `count` characters is 0-9, A-F or a-f; a text
// shorter than `count` is not.
bool is_hex_text(std::string_view text, std::size_t count);

// All hexadecimal digits of `text`, most significant first, kept to 32 bits.
// Reading stops at the first character that is not a digit.
std::uint32_t hex_text_to_number(std::string_view text);

// A one-byte entry that holds two characters which are not both hexadecimal
// digits is emptied after "Invalid HexDigit"; any other text stays. Returns
// false when the text was emptied.
bool check_two_digit_hex_entry(std::string& text, platform::MessageBox& boxes,
                               std::string_view caption = "Airmast");

}  // namespace airmast
