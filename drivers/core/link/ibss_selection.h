#pragma once
// The choices of the driver-managed IBSS that need no adapter: which scanned
// ad hoc network to join, the BSSID of an IBSS of our own, and what a beacon
// says about its sender.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "drivers/core/link/information_frame.h"
#include "drivers/core/receive/receive_descriptor.h"

namespace core {

// What this station insists on in a network it joins.
struct IbssWishes {
  bool wep_on = false;
  // PreambleMode: 0 or 3 any network, 1 only long preamble, 2 only short.
  std::uint16_t preamble_mode = 0;
  std::string_view ssid;
  std::uint16_t supported_rates = 0;  // rate masks
  std::uint32_t tx_rate = 0;
  // Channels this station may use, bit 0 channel 1.
  std::uint16_t channel_mask = 0x3FFF;
};

// Rate mask bit of a rate in 500 kbit/s units (basic bit ignored); 0 for a
// rate that is not one of 1, 2, 5.5 and 11 Mbit/s.
std::uint16_t rate_mask_bit(std::uint8_t rate);
// Masks of the known rates in a rate list, of all of them or the basic ones.
std::uint16_t rate_mask(std::span<const std::uint8_t> rates);
std::uint16_t basic_rate_mask(std::span<const std::uint8_t> rates);

bool ibss_qualifies(const ScanEntry& entry, const IbssWishes& wishes);
// The index of the qualifying entry with the strongest signal (the later
// one of equals), or nothing.
std::optional<std::size_t> choose_ibss(std::span<const ScanEntry> entries, const IbssWishes& wishes);

// The BSSID of an IBSS we start ourselves: a hash of our permanent address
// and the network name, made a locally administered unicast address, so that
// the same station starting the same network again gets the same BSSID.
MacAddress own_ibss_bssid(const MacAddress& permanent_address, std::string_view ssid);

// What a beacon body (timestamp, interval, capability, elements) tells.
struct BeaconInfo {
  std::uint16_t capability = 0;
  std::string_view ssid;
  // Highest of the supported rates that this station knows (1, 2, 5.5 and
  // 11 Mbit/s) in 500 kbit/s units; 0 when there is none. A rate of
  // another kind is not ours to send at.
  std::uint8_t highest_rate = 0;
};
// Nothing when the body is too short for its fixed fields or an element runs
// past its end.
std::optional<BeaconInfo> parse_beacon(std::span<const std::uint8_t> body);

}  // namespace core
