#pragma once
// The keep-alive reply: link quality, signal level, a word the manager does
// not use, and the alarm bits (bit 0 Ethernet cable, bit 1 wireless link).
// Older firmware answers without the alarm word; the manager reads it only
// from firmware above 2.3.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace airmast {

inline constexpr std::uint16_t kAlarmEthernetCable = 1u << 0;
inline constexpr std::uint16_t kAlarmWirelessLink = 1u << 1;

struct KeepAliveReply {
  static constexpr std::size_t kSize = 8;
  static constexpr std::size_t kMinSize = 6;
  std::uint16_t link_quality = 0;
  std::uint16_t signal_level = 0;
  std::uint16_t unused = 0;
  // Absent when the reply carried only the first three words.
  std::optional<std::uint16_t> alarm_bits;

  static std::optional<KeepAliveReply> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> emit() const;
};

}  // namespace airmast
