#pragma once
// The layouts that pass between the simulated firmware and the driver for
// frames: the 60-byte transmit descriptor in front of a frame the driver
// hands over, the 60-byte receive descriptor in front of a frame the
// firmware puts into a receive buffer, and the entries of the scan results.
// What the driver wrote is untrusted: parsing checks every length first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "sim/mac/dot11.h"

namespace sim {

// A frame as the driver left it in a transmit buffer.
struct StationTransmit {
  std::uint16_t frame_control = 0;
  dot11::Address addr1{};
  dot11::Address addr2{};
  dot11::Address addr3{};
  dot11::Address destination{};
  dot11::Address source{};
  std::uint16_t length_field = 0;  // big-endian on the wire
  std::vector<std::uint8_t> payload;
};

// Nothing when the buffer is shorter than the descriptor or than the data
// length the descriptor announces.
std::optional<StationTransmit> parse_transmit(std::span<const std::uint8_t> buffer);

// Descriptor and payload of a received frame, ready for a receive buffer.
// The 802.3 header carries the frame's destination and source and the
// payload length.
std::vector<std::uint8_t> receive_buffer(std::uint16_t status, const dot11::Frame& frame,
                                         const dot11::Address& destination, const dot11::Address& source);

// One network in the scan results.
struct ScanEntry {
  std::uint16_t channel = 0;
  std::uint16_t noise = 0;
  std::uint16_t signal = 0;
  dot11::Address bssid{};
  std::uint16_t beacon_interval = 100;
  std::uint16_t capability = 0;
  std::string ssid;
  std::vector<std::uint8_t> rates;  // 500 kbit/s units, 0x80 = basic
  // Reported in the longer format only; an access point's is 0.
  std::uint16_t atim_window = 0;
};

enum class ScanFormat { Basic, WithRates };

inline constexpr std::size_t scan_entry_words(ScanFormat f) {
  return f == ScanFormat::Basic ? core::info::kScanEntryWords : core::info::kScanEntryWithRatesWords;
}

// The words of a scan results information frame after its type word.
std::vector<std::uint16_t> scan_results_words(ScanFormat format, std::span<const ScanEntry> entries);

}  // namespace sim
