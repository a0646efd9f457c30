#pragma once
// The networks the last scan found, as the 802.11 list request shows them.
//
// A scan is the scan record written to the controller; the firmware answers
// with a scan-results information frame, whose entries are kept here until
// the next results (or a scan refused with the radio off) replace them. The
// scan-pending counter is the core's (the one-second tick gives a scan up
// after about four seconds).
//
// Entries are kept 64 bytes each, in the firmware's entry layout (channel,
// signal, BSSID, beacon interval, capability, SSID, rates, ATIM window).
// Results of the older kind carry 31-word entries without the ATIM window:
// each is kept in its own 64-byte entry with the ATIM window 0, so every
// entry starts where the layout says.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/usb/usb_steps.h"

namespace usb {

inline constexpr std::size_t kScanEntryBytes = 64;
using ScanEntryBytes = std::array<std::uint8_t, kScanEntryBytes>;

struct ScanStore {
  std::vector<ScanEntryBytes> entries;
};

// Channel centre frequency in kHz; channels outside 1-14 are taken as the
// nearest of them.
std::uint32_t channel_frequency_khz(std::uint32_t channel);
// The channel (1-14) whose centre frequency is `khz`, or nothing.
std::optional<std::uint32_t> channel_of_frequency(std::uint32_t khz);

// The 32-byte radio configuration block: length, beacon period, ATIM window,
// centre frequency, and an empty frequency-hopping part of length 16.
inline constexpr std::size_t kConfigurationBytes = 32;
std::array<std::uint8_t, kConfigurationBytes> configuration_block(std::uint32_t beacon_period,
                                                                  std::uint32_t atim_window, std::uint32_t channel);

// The write that starts a scan of every channel.
RequestStep scan_request();

enum class ScanFrame {
  NotScanResults,  // some other information frame: not ours
  Malformed,       // its length runs past what arrived
  Emptied,         // no entries: the scan is over and found nothing
  Stored,          // the entries replaced the list
  Unasked,         // results with no scan pending: ignored
  OddLength,       // words that make no whole entry: nothing stored
};

// Takes one information frame (length, type, contents). `scan_pending` is
// cleared when the scan has its answer.
ScanFrame take_scan_results(ScanStore& store, std::uint8_t& scan_pending, std::span<const std::uint8_t> frame);

// The network the adapter is in, listed when no scan result carries its SSID.
struct CurrentNetwork {
  core::MacAddress bssid{};
  std::string_view ssid;
  std::uint32_t channel = 0;
  bool infrastructure = true;
};

// The list answer: u32 count, then 104 bytes per network.
inline constexpr std::size_t kListEntryBytes = 104;
std::vector<std::uint8_t> bssid_list(const ScanStore& store, const std::optional<CurrentNetwork>& current);

}  // namespace usb
