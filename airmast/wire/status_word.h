#pragma once
// The status word of the replies: four bytes taken as a signed 32-bit number
// in the PC's little-endian order, without byte-order conversion. Negative
// means failure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/bytes/byte_order.h"

namespace airmast {

inline constexpr std::size_t kStatusWordSize = 4;
inline constexpr std::int32_t kStatusSuccess = 0;
inline constexpr std::int32_t kStatusFailure = -1;

// Nothing when fewer than four bytes are given.
inline std::optional<std::int32_t> parse_status_word(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kStatusWordSize) return std::nullopt;
  return static_cast<std::int32_t>(platform::get_le32(bytes, 0));
}

inline std::array<std::uint8_t, kStatusWordSize> emit_status_word(std::int32_t status) {
  std::array<std::uint8_t, kStatusWordSize> word{};
  platform::put_le32(word, 0, static_cast<std::uint32_t>(status));
  return word;
}

inline bool status_succeeded(std::int32_t status) { return status >= 0; }

}  // namespace airmast
