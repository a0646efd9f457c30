#pragma once
// Information frames the firmware reports: u16 length in words (the type word
// included), u16 type, then the contents. The length comes from the firmware
// buffer and is checked against what was actually read before any field of
// the contents is touched.
//
// Scan results carry a head of three words, the type word being the first of
// them, then entries of 31 words (0xF101) or 32 words (0xF103, with the rate
// list filled in): length = 3 + count × entry words.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/receive/receive_descriptor.h"

namespace core {

class InformationFrame {
 public:
  // A frame when `read` holds the length and type words and every word the
  // length promises; nothing for a length of 0 or one that runs past the
  // bytes read.
  static std::optional<InformationFrame> parse(std::span<const std::uint8_t> read);

  std::uint16_t length() const { return length_; }
  std::uint16_t type() const { return type_; }
  // The words after the type word.
  std::span<const std::uint8_t> contents() const { return contents_; }
  std::optional<std::uint16_t> word(std::size_t i) const;

 private:
  InformationFrame(std::uint16_t length, std::uint16_t type, std::span<const std::uint8_t> contents)
      : length_(length), type_(type), contents_(contents) {}
  std::uint16_t length_;
  std::uint16_t type_;
  std::span<const std::uint8_t> contents_;
};

// The 32 firmware counters of a statistics frame; nothing when it is short.
std::optional<std::array<std::uint16_t, info::kStatisticsCounters>> statistics_counters(const InformationFrame& f);

// The link status code of a link status frame; nothing when it is empty.
std::optional<std::uint16_t> link_status_code(const InformationFrame& f);

// One network of a scan.
struct ScanEntry {
  std::uint16_t channel = 0;
  std::uint16_t signal = 0;
  MacAddress bssid{};
  std::uint16_t beacon_interval = 0;
  std::uint16_t capability = 0;
  // At most 32 bytes, whatever the entry claims.
  std::string_view ssid;
  // Rates in 500 kbit/s units with the basic bit 0x80, up to the first zero
  // or the end of the entry.
  std::vector<std::uint8_t> rates;
};

// Capability bits of a network.
namespace capability {
inline constexpr std::uint16_t kEss = 0x0001;
inline constexpr std::uint16_t kIbss = 0x0002;
inline constexpr std::uint16_t kPrivacy = 0x0010;
inline constexpr std::uint16_t kShortPreamble = 0x0020;
}  // namespace capability

struct ScanResults {
  // The entries, viewing the frame's bytes.
  std::vector<ScanEntry> entries;
  // True when the length leaves words that make no whole entry.
  bool odd_length = false;
};

// Nothing when the frame is not a scan result or too short for its head.
std::optional<ScanResults> scan_results(const InformationFrame& f);

}  // namespace core
