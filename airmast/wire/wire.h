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

#include "platform/bytes/byte_order.h"

namespace airmast {

// The protocol is big-endian throughout.
using platform::get_be16;
using platform::get_be32;
using platform::put_be16;
using platform::put_be32;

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
