#include "drivers/core/link/information_frame.h"

#include <algorithm>

#include "drivers/core/hw/config_record.h"

namespace core {

namespace {

constexpr std::size_t kFrameHeaderBytes = 4;
// The two head words that follow the type word in scan results.
constexpr std::size_t kScanHeadContentWords = info::kScanHeadWords - 1;

ScanEntry parse_entry(std::span<const std::uint8_t> e) {
  ScanEntry entry;
  entry.channel = get_le16(e, scan_entry::kChannel);
  entry.signal = get_le16(e, scan_entry::kSignal);
  std::copy_n(e.begin() + scan_entry::kBssid, entry.bssid.size(), entry.bssid.begin());
  entry.beacon_interval = get_le16(e, scan_entry::kBeaconInterval);
  entry.capability = get_le16(e, scan_entry::kCapability);
  const std::size_t ssid_length = std::min<std::size_t>(get_le16(e, scan_entry::kSsidLength), scan_entry::kSsidMax);
  entry.ssid = std::string_view(reinterpret_cast<const char*>(e.data() + scan_entry::kSsid), ssid_length);
  for (std::size_t i = scan_entry::kRates; i < e.size() && e[i] != 0; ++i) entry.rates.push_back(e[i]);
  return entry;
}

}  // namespace

std::optional<InformationFrame> InformationFrame::parse(std::span<const std::uint8_t> read) {
  if (read.size() < kFrameHeaderBytes) return std::nullopt;
  const std::uint16_t length = get_le16(read, 0);
  if (length == 0) return std::nullopt;
  const std::size_t content_bytes = (std::size_t{length} - 1) * 2;
  if (kFrameHeaderBytes + content_bytes > read.size()) return std::nullopt;
  return InformationFrame(length, get_le16(read, 2), read.subspan(kFrameHeaderBytes, content_bytes));
}

std::optional<std::uint16_t> InformationFrame::word(std::size_t i) const {
  if (i * 2 + 2 > contents_.size()) return std::nullopt;
  return get_le16(contents_, i * 2);
}

std::optional<std::array<std::uint16_t, info::kStatisticsCounters>> statistics_counters(const InformationFrame& f) {
  if (f.contents().size() < info::kStatisticsCounters * 2) return std::nullopt;
  std::array<std::uint16_t, info::kStatisticsCounters> counters{};
  for (std::size_t i = 0; i < counters.size(); ++i) counters[i] = *f.word(i);
  return counters;
}

std::optional<std::uint16_t> link_status_code(const InformationFrame& f) { return f.word(0); }

std::optional<ScanResults> scan_results(const InformationFrame& f) {
  std::size_t entry_words = 0;
  if (f.type() == info::kScanResults) entry_words = info::kScanEntryWords;
  else if (f.type() == info::kScanResultsWithRates) entry_words = info::kScanEntryWithRatesWords;
  else return std::nullopt;
  if (f.length() < info::kScanHeadWords) return std::nullopt;

  const std::size_t entry_space = f.length() - info::kScanHeadWords;
  ScanResults results;
  results.odd_length = entry_space % entry_words != 0;
  const std::size_t count = entry_space / entry_words;
  const auto entries = f.contents().subspan(kScanHeadContentWords * 2);
  for (std::size_t i = 0; i < count; ++i) {
    results.entries.push_back(parse_entry(entries.subspan(i * entry_words * 2, entry_words * 2)));
  }
  return results;
}

}  // namespace core
