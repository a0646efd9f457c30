#pragma once
// Little-endian loads and stores of 64-bit words at any alignment, for the
// loops that take frame bytes eight at a time.

#include <bit>
#include <cstdint>
#include <cstring>

namespace core {

inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, 8);
  } else {
    for (int k = 7; k >= 0; --k) w = w << 8 | p[k];
  }
  return w;
}

inline void store_le64(std::uint8_t* p, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &w, 8);
  } else {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<std::uint8_t>(w >> (8 * k));
  }
}

}  // namespace core
