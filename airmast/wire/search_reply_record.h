#pragma once
// What a device answers to a search: its addresses, SSID, channel and MAC.
// The fields are kept as they arrived so that the list can judge them: a
// record with an SSID length of 0 or 40 and above, or a channel outside 1 to
// 14, does not count as an answer.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "airmast/wire/address_text.h"

namespace airmast {

struct SearchReplyRecord {
  static constexpr std::size_t kSize = 72;
  static constexpr std::size_t kSsidWidth = 40;

  Ipv4Bytes address{};
  Ipv4Bytes subnet_mask{};
  Ipv4Bytes gateway{};
  std::uint16_t ssid_length = 0;
  std::array<std::uint8_t, kSsidWidth> ssid_text{};
  std::uint32_t channel = 0;
  MacBytes mac{};

  // Needs the 72 bytes the manager reads; nothing when fewer arrived.
  static std::optional<SearchReplyRecord> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> emit() const;

  bool is_valid() const;
  // The SSID as many bytes as its length gives, never beyond its area.
  std::string ssid() const;
  void set_ssid(std::string_view text);
};

}  // namespace airmast
