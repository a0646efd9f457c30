#include "drivers/core/link/ibss_selection.h"

#include <algorithm>

#include "platform/bytes/byte_order.h"

namespace core {

namespace {

constexpr std::uint8_t kBasicRate = 0x80;

bool preamble_acceptable(std::uint16_t capability, std::uint16_t preamble_mode) {
  const bool short_preamble = (capability & capability::kShortPreamble) != 0;
  switch (preamble_mode) {
    case 1:
      return !short_preamble;
    case 2:
      return short_preamble;
    default:
      return true;
  }
}

// Beacon body: 8-byte timestamp, beacon interval, capability, then elements.
constexpr std::size_t kBeaconCapability = 10;
constexpr std::size_t kBeaconElements = 12;
constexpr std::uint8_t kElementSsid = 0;
constexpr std::uint8_t kElementRates = 1;
constexpr std::uint8_t kElementExtendedRates = 50;

}  // namespace

std::uint16_t rate_mask_bit(std::uint8_t rate) {
  switch (rate & ~kBasicRate) {
    case 2:
      return 0x1;
    case 4:
      return 0x2;
    case 11:
      return 0x4;
    case 22:
      return 0x8;
    default:
      return 0;
  }
}

std::uint16_t rate_mask(std::span<const std::uint8_t> rates) {
  std::uint16_t mask = 0;
  for (auto r : rates) mask |= rate_mask_bit(r);
  return mask;
}

std::uint16_t basic_rate_mask(std::span<const std::uint8_t> rates) {
  std::uint16_t mask = 0;
  for (auto r : rates) {
    if (r & kBasicRate) mask |= rate_mask_bit(r);
  }
  return mask;
}

bool ibss_qualifies(const ScanEntry& entry, const IbssWishes& wishes) {
  if (!(entry.capability & capability::kIbss)) return false;
  if (((entry.capability & capability::kPrivacy) != 0) != wishes.wep_on) return false;
  if (!preamble_acceptable(entry.capability, wishes.preamble_mode)) return false;
  if (entry.ssid != wishes.ssid) return false;
  // The channel comes from the air: one we may not tune to is no network of ours.
  if (entry.channel < radio::kChannelFirst || entry.channel > radio::kChannelLast ||
      !(wishes.channel_mask & (1u << (entry.channel - 1)))) {
    return false;
  }
  const std::uint16_t basic = basic_rate_mask(entry.rates);
  return (basic & wishes.supported_rates) == basic && (basic & wishes.tx_rate) == basic;
}

std::optional<std::size_t> choose_ibss(std::span<const ScanEntry> entries, const IbssWishes& wishes) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!ibss_qualifies(entries[i], wishes)) continue;
    if (!best || entries[i].signal >= entries[*best].signal) best = i;
  }
  return best;
}

MacAddress own_ibss_bssid(const MacAddress& permanent_address, std::string_view ssid) {
  std::uint32_t h = 0;
  auto mix = [&h](std::uint32_t byte) { h = (h << 3) ^ (byte ^ (h >> 29)); };
  for (auto b : permanent_address) mix(b);
  // Name bytes are taken as signed characters widened to 32 bits.
  for (char c : ssid) mix(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c))));
  MacAddress bssid{};
  for (auto& b : bssid) {
    h = h * 214013u + 2531011u;
    b = static_cast<std::uint8_t>(h);
  }
  bssid[0] = static_cast<std::uint8_t>((bssid[0] & ~0x01) | 0x02);
  return bssid;
}

std::optional<BeaconInfo> parse_beacon(std::span<const std::uint8_t> body) {
  if (body.size() < kBeaconElements) return std::nullopt;
  BeaconInfo info;
  info.capability = platform::get_le16(body, kBeaconCapability);
  std::size_t at = kBeaconElements;
  while (at < body.size()) {
    if (at + 2 > body.size()) return std::nullopt;
    const std::uint8_t id = body[at];
    const std::size_t length = body[at + 1];
    if (at + 2 + length > body.size()) return std::nullopt;
    const auto value = body.subspan(at + 2, length);
    if (id == kElementSsid) {
      info.ssid = std::string_view(reinterpret_cast<const char*>(value.data()), value.size());
    } else if (id == kElementRates || id == kElementExtendedRates) {
      for (auto r : value) {
        if (rate_mask_bit(r) != 0) info.highest_rate = std::max<std::uint8_t>(info.highest_rate, r & ~kBasicRate);
      }
    }
    at += 2 + length;
  }
  return info;
}

}  // namespace core
