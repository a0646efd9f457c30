#pragma once
// Field access for the protocol's byte layouts. Callers check a payload's
// length once against its layout; these accessors then read and write at
// named offsets and assert nothing beyond the span's own bounds.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace airmast {

inline std::uint16_t get_be16(std::span<const std::uint8_t> b, std::size_t at) {
  assert(at + 2 <= b.size());
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

inline std::uint32_t get_be32(std::span<const std::uint8_t> b, std::size_t at) {
  assert(at + 4 <= b.size());
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

inline void put_be16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  assert(at + 2 <= b.size());
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

inline void put_be32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  assert(at + 4 <= b.size());
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

template <std::size_t N>
std::array<std::uint8_t, N> get_bytes(std::span<const std::uint8_t> b, std::size_t at) {
  assert(at + N <= b.size());
  std::array<std::uint8_t, N> out{};
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
  return out;
}

inline void put_bytes(std::span<std::uint8_t> b, std::size_t at, std::span<const std::uint8_t> v) {
  assert(at + v.size() <= b.size());
  std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// A text field of `width` bytes: the text, cut to the width, then zeros.
inline void put_text(std::span<std::uint8_t> b, std::size_t at, std::size_t width, std::string_view text) {
  assert(at + width <= b.size());
  const std::size_t n = std::min(width, text.size());
  std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), width, std::uint8_t{0});
  std::copy_n(text.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(at));
}

// `count` bytes of a text field, but never more than its `width`.
inline std::string get_text(std::span<const std::uint8_t> b, std::size_t at, std::size_t width, std::size_t count) {
  assert(at + width <= b.size());
  const std::size_t n = std::min(width, count);
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

}  // namespace airmast
