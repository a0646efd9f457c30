/*
 * Parses and emits the 916-byte station table and turns one entry into the status page's text row.
 * parse reads the four header words and then all fifteen slots whatever count says; used() does
 * the clamping. emit mirrors the same offsets into a zeroed array, and station_row combines the
 * formatting helpers.
 */
#include "airmast/wire/station_table.h"

#include <cstdio>

#include "airmast/wire/wire.h"

namespace airmast {

namespace S = station_layout;

std::optional<StationTable> StationTable::parse(std::span<const std::uint8_t> b) {
  // The size must be exact: 16 header bytes plus 15 entries of 60 bytes is 916. Within each entry,
  // bytes 14, 15 and 20 to 59 are not read.
  if (b.size() != kStationTableSize) return std::nullopt;
  StationTable t;
  t.first_word = get_be32(b, S::kFirstWord);
  t.part = get_be32(b, S::kPart);
  t.third_word = get_be32(b, S::kThirdWord);
  t.count = get_be32(b, S::kCount);
  // Slots past count are read too, so emit writes back whatever they held.
  for (std::size_t i = 0; i < kStationSlots; ++i) {
    const std::size_t at = S::kEntries + i * kStationEntrySize;
    StationEntry& e = t.entries[i];
    e.mac = get_bytes<6>(b, at + S::kMac);
    e.address = get_bytes<4>(b, at + S::kAddress);
    e.link_quality = get_be16(b, at + S::kLinkQuality);
    e.signal_strength = get_be16(b, at + S::kSignalStrength);
    e.connected_seconds = get_be32(b, at + S::kConnectedTime);
  }
  return t;
}

std::array<std::uint8_t, kStationTableSize> StationTable::emit() const {
  std::array<std::uint8_t, kStationTableSize> out{};
  std::span<std::uint8_t> b(out);
  put_be32(b, S::kFirstWord, first_word);
  put_be32(b, S::kPart, part);
  put_be32(b, S::kThirdWord, third_word);
  put_be32(b, S::kCount, count);
  for (std::size_t i = 0; i < kStationSlots; ++i) {
    const std::size_t at = S::kEntries + i * kStationEntrySize;
    const StationEntry& e = entries[i];
    put_bytes(b, at + S::kMac, e.mac);
    put_bytes(b, at + S::kAddress, e.address);
    put_be16(b, at + S::kLinkQuality, e.link_quality);
    put_be16(b, at + S::kSignalStrength, e.signal_strength);
    put_be32(b, at + S::kConnectedTime, e.connected_seconds);
  }
  return out;
}

std::string station_level_text(std::uint16_t level) {
  if (level > 15) return "N/A";
  // Integer division truncates: level 7 gives 700 / 15 = 46, so "46%", and 15 gives "100%".
  return std::to_string(level * 100 / 15) + "%";
}

std::string connected_time_text(std::uint32_t t) {
  // For 90061 seconds, 1 day leaves 3661, which is 1 hour, 1 minute and 1 second, printed "1 days
  // 01:01:01".
  const std::uint32_t days = t / 86400;
  const std::uint32_t hours = (t - days * 86400) / 3600;
  const std::uint32_t minutes = (t - days * 86400 - hours * 3600) / 60;
  // t % 60 works here because a day and an hour are both whole multiples of 60.
  const std::uint32_t seconds = t % 60;
  char text[48];
  std::snprintf(text, sizeof text, "%u days %02u:%02u:%02u", days, hours, minutes, seconds);
  return text;
}

StationRow station_row(const StationEntry& e) {
  // An all-zero address is shown as N/A instead of 0.0.0.0.
  const bool no_address = e.address == Ipv4Bytes{};
  return StationRow{mac_bytes_to_text(e.mac), no_address ? "N/A" : ip_bytes_to_text(e.address),
                    station_level_text(e.link_quality), station_level_text(e.signal_strength),
                    connected_time_text(e.connected_seconds)};
}

}  // namespace airmast
