/*
 * Reads and writes the 42-byte password field: a big-endian count at offset 0, then the text area
 * at offset 2.
 */
#include "airmast/wire/password_field.h"

#include <algorithm>

#include "airmast/wire/wire.h"

namespace airmast {

std::optional<PasswordField> PasswordField::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPasswordFieldSize) return std::nullopt;
  const std::uint16_t count = get_be16(bytes, 0);
  // A count of 40 is accepted; 41 refuses the field.
  if (count > kPasswordTextWidth) return std::nullopt;
  return PasswordField{get_text(bytes, 2, kPasswordTextWidth, count)};
}

void PasswordField::emit(std::span<std::uint8_t> out) const {
  const std::size_t count = std::min(text.size(), kPasswordTextWidth);
  put_be16(out, 0, static_cast<std::uint16_t>(count));
  put_text(out, 2, kPasswordTextWidth, text);
}

}  // namespace airmast
