#pragma once
// The status word of the replies: four bytes taken as a signed 32-bit number
// in the PC's little-endian order, without byte-order conversion. Negative
// means failure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace airmast {

inline constexpr std::size_t kStatusWordSize = 4;
inline constexpr std::int32_t kStatusSuccess = 0;
inline constexpr std::int32_t kStatusFailure = -1;

// Nothing when fewer than four bytes are given.
inline std::optional<std::int32_t> parse_status_word(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kStatusWordSize) return std::nullopt;
  const std::uint32_t raw = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                            (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  return static_cast<std::int32_t>(raw);
}

inline std::array<std::uint8_t, kStatusWordSize> emit_status_word(std::int32_t status) {
  const auto raw = static_cast<std::uint32_t>(status);
  return {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw >> 16),
          static_cast<std::uint8_t>(raw >> 24)};
}

inline bool status_succeeded(std::int32_t status) { return status >= 0; }

}  // namespace airmast
