#pragma once
// Scan result entries as the firmware lays them out, for tests that feed
// scan results to the driver.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "drivers/core/receive/receive_descriptor.h"

namespace core::test {

// 1 and 2 Mbit/s basic, 5.5 and 11 Mbit/s offered.
inline std::vector<std::uint8_t> default_ibss_rates() { return {0x82, 0x84, 0x0B, 0x16}; }

struct ScanEntrySetup {
  std::uint16_t channel = 1;
  std::uint16_t signal = 40;
  MacAddress bssid{};
  std::uint16_t beacon_interval = 100;
  std::uint16_t capability = 0x0002;
  std::string_view ssid = "adhoc";
  std::vector<std::uint8_t> rates = default_ibss_rates();
  // Claimed SSID length; the text's own length when 0xFFFF.
  std::uint16_t ssid_length = 0xFFFF;
};

// `entry_words` is 31 or 32.
inline std::vector<std::uint16_t> scan_entry_words(const ScanEntrySetup& s, std::size_t entry_words = 32) {
  std::vector<std::uint8_t> b(entry_words * 2, 0);
  auto put16 = [&b](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(0, s.channel);
  put16(4, s.signal);
  std::copy(s.bssid.begin(), s.bssid.end(), b.begin() + 6);
  put16(12, s.beacon_interval);
  put16(14, s.capability);
  put16(16, s.ssid_length == 0xFFFF ? static_cast<std::uint16_t>(s.ssid.size()) : s.ssid_length);
  std::copy_n(s.ssid.begin(), std::min<std::size_t>(s.ssid.size(), 32), b.begin() + 18);
  for (std::size_t i = 0; i < s.rates.size() && 50 + i < b.size(); ++i) b[50 + i] = s.rates[i];
  std::vector<std::uint16_t> words(entry_words);
  for (std::size_t i = 0; i < entry_words; ++i) words[i] = static_cast<std::uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return words;
}

// The words after the type word of a scan result frame: the two remaining
// head words, then the entries.
inline std::vector<std::uint16_t> scan_result_words(const std::vector<ScanEntrySetup>& entries,
                                                    std::size_t entry_words = 32) {
  std::vector<std::uint16_t> words = {0, 0};
  for (const auto& e : entries) {
    const auto w = scan_entry_words(e, entry_words);
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

// An information frame as read from the firmware buffer.
inline std::vector<std::uint8_t> information_frame_bytes(std::uint16_t type, const std::vector<std::uint16_t>& words,
                                                         std::optional<std::uint16_t> claimed_length = std::nullopt) {
  std::vector<std::uint8_t> b;
  auto push16 = [&b](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  push16(claimed_length.value_or(static_cast<std::uint16_t>(words.size() + 1)));
  push16(type);
  for (auto w : words) push16(w);
  return b;
}

}  // namespace core::test
