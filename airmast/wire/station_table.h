#pragma once
// The station table a device answers MSG_STATION_LIST_REQ with: 916 bytes,
// numbers in network order, room for fifteen entries of 60 bytes. The parsed
// form keeps all fifteen slots; the entry count is kept as it came.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "airmast/wire/address_text.h"

namespace airmast {

inline constexpr std::size_t kStationTableSize = 916;
inline constexpr std::size_t kStationEntrySize = 60;
inline constexpr std::size_t kStationSlots = 15;

namespace station_layout {
inline constexpr std::size_t kFirstWord = 0;      // u32, not read by the manager
inline constexpr std::size_t kPart = 4;           // u32, 1: the first part, the list starts afresh
inline constexpr std::size_t kThirdWord = 8;      // u32, not read by the manager
inline constexpr std::size_t kCount = 12;         // u32, more than fifteen means fifteen
inline constexpr std::size_t kEntries = 16;
// Within an entry.
inline constexpr std::size_t kMac = 0;
inline constexpr std::size_t kAddress = 6;
inline constexpr std::size_t kLinkQuality = 10;     // u16, 0..15
inline constexpr std::size_t kSignalStrength = 12;  // u16, 0..15
inline constexpr std::size_t kConnectedTime = 16;   // u32 seconds
}  // namespace station_layout

struct StationEntry {
  MacBytes mac{};
  Ipv4Bytes address{};
  std::uint16_t link_quality = 0;
  std::uint16_t signal_strength = 0;
  std::uint32_t connected_seconds = 0;
  friend bool operator==(const StationEntry&, const StationEntry&) = default;
};

struct StationTable {
  std::uint32_t first_word = 0;
  std::uint32_t part = 1;
  std::uint32_t third_word = 0;
  std::uint32_t count = 0;
  std::array<StationEntry, kStationSlots> entries{};

  friend bool operator==(const StationTable&, const StationTable&) = default;

  // The entries the count names, never more than the fifteen slots.
  std::size_t used() const { return count < kStationSlots ? count : kStationSlots; }

  // Only a table of exactly 916 bytes is one.
  static std::optional<StationTable> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kStationTableSize> emit() const;
};

// A station as the status page lists it.
struct StationRow {
  std::string mac;
  std::string address;
  std::string link_quality;
  std::string signal_strength;
  std::string connected_time;
  friend bool operator==(const StationRow&, const StationRow&) = default;
};

StationRow station_row(const StationEntry& entry);
// "%d%%" of value x 100 / 15, or "N/A" outside 0..15.
std::string station_level_text(std::uint16_t level);
// "%d days %02d:%02d:%02d".
std::string connected_time_text(std::uint32_t seconds);

}  // namespace airmast
