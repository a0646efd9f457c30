#pragma once
// A password as the protocol carries it: a big-endian character count, then
// a 40-byte text area filled up with zeros. Passwords have 8 to 39
// characters; the dialogs check that before anything is sent.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace airmast {

inline constexpr std::size_t kPasswordFieldSize = 42;
inline constexpr std::size_t kPasswordTextWidth = 40;
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 39;

inline bool password_length_valid(std::string_view password) {
  return password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength;
}

struct PasswordField {
  std::string text;

  // Nothing when fewer than 42 bytes are given or the count exceeds the area.
  static std::optional<PasswordField> parse(std::span<const std::uint8_t> bytes);
  // A text longer than the area is cut to it, and the count says so.
  void emit(std::span<std::uint8_t> out) const;

  friend bool operator==(const PasswordField&, const PasswordField&) = default;
};

}  // namespace airmast
