/*
 * Turns the firmware's scan exchange into the 802.11 list the requests return. scan_request builds
 * the record that asks for a scan. take_scan_results keeps the raw entry bytes of a scan-results
 * frame, but only while scan_pending is set, and clears it. bssid_list later decodes each kept
 * entry into a fixed-size list entry and appends the current network when no kept entry shares its
 * SSID. The channel and frequency conversions feed the configuration block inside each entry.
 */
#include "drivers/usb/usb_scan.h"

#include <algorithm>

#include "drivers/core/link/information_frame.h"
#include "drivers/core/requests/request_outcome.h"

namespace usb {

namespace {

constexpr std::uint32_t kFirstChannelKhz = 2412000;
constexpr std::uint32_t kChannelSpacingKhz = 5000;
constexpr std::uint32_t kChannel14Khz = 2484000;
constexpr std::uint32_t kHoppingPartBytes = 16;

// The scan record: every channel (mask 0xFFFF), then 2, then 17 zero words.
constexpr std::uint16_t kScanRecord = core::rid::kHostScanRequest;
constexpr std::uint16_t kScanAllChannels = 0xFFFF;
constexpr std::uint16_t kScanSecondWord = 2;
constexpr std::size_t kScanRecordWords = 19;

// Where the entries start: after the length, type and two head words.
constexpr std::size_t kEntriesOffset = 8;

namespace entry = core::scan_entry;

// Byte offsets within a list entry.
namespace list {
constexpr std::size_t kLength = 0;
constexpr std::size_t kBssid = 4;
constexpr std::size_t kSsidLength = 12;
constexpr std::size_t kSsid = 16;
constexpr std::size_t kPrivacy = 48;
constexpr std::size_t kSignal = 52;
constexpr std::size_t kNetworkType = 56;
constexpr std::size_t kConfiguration = 60;
constexpr std::size_t kInfrastructure = 92;
constexpr std::size_t kRates = 96;
constexpr std::uint32_t kDirectSequence = 1;
}  // namespace list

constexpr std::size_t kRateBytes = 8;
constexpr std::uint16_t kCapabilityMode = core::capability::kEss | core::capability::kIbss;

// The current network as we announce it when no scan saw it.
constexpr std::int32_t kCurrentSignal = -30;
constexpr std::uint32_t kCurrentBeaconPeriod = 100;
constexpr std::array<std::uint8_t, kRateBytes> kCurrentRates = {0x82, 0x84, 0x8B, 0x96};

// The spans point into a stored entry or the current network, so that storage must outlive the
// emit call that copies them.
struct ListEntry {
  core::MacAddress bssid{};
  std::span<const std::uint8_t> ssid;
  bool privacy = false;
  std::int32_t signal = 0;
  std::uint32_t beacon_period = 0;
  std::uint32_t atim_window = 0;
  std::uint32_t channel = 0;
  bool infrastructure = false;
  std::span<const std::uint8_t> rates;
};

// `out` must hold at least kListEntryBytes and arrive zeroed, because only the listed offsets are
// written. The SSID is copied at its own length with the rest left zero, and the network type is
// always direct sequence.
void emit(std::span<std::uint8_t> out, const ListEntry& e) {
  core::put_le32(out, list::kLength, kListEntryBytes);
  std::copy(e.bssid.begin(), e.bssid.end(), out.begin() + list::kBssid);
  core::put_le32(out, list::kSsidLength, static_cast<std::uint32_t>(e.ssid.size()));
  std::copy(e.ssid.begin(), e.ssid.end(), out.begin() + list::kSsid);
  core::put_le32(out, list::kPrivacy, e.privacy ? 1 : 0);
  core::put_le32(out, list::kSignal, static_cast<std::uint32_t>(e.signal));
  core::put_le32(out, list::kNetworkType, list::kDirectSequence);
  const auto configuration = configuration_block(e.beacon_period, e.atim_window, e.channel);
  std::copy(configuration.begin(), configuration.end(), out.begin() + list::kConfiguration);
  core::put_le32(out, list::kInfrastructure, e.infrastructure ? 1 : 0);
  std::copy(e.rates.begin(), e.rates.end(), out.begin() + list::kRates);
}

std::span<const std::uint8_t> stored_ssid(const ScanEntryBytes& e) {
  // The firmware's count is not trusted past the 32 bytes the entry has.
  const std::size_t length = std::min<std::size_t>(core::get_le16(e, entry::kSsidLength), core::kRecordTextMax);
  return std::span(e).subspan(entry::kSsid, length);
}

ListEntry from_stored(const ScanEntryBytes& e) {
  ListEntry l;
  std::copy_n(e.begin() + entry::kBssid, l.bssid.size(), l.bssid.begin());
  l.ssid = stored_ssid(e);
  const std::uint16_t capability = core::get_le16(e, entry::kCapability);
  l.privacy = capability & core::capability::kPrivacy;
  // The word is read as signed, so 0xFFC4 becomes -60.
  l.signal = static_cast<std::int16_t>(core::get_le16(e, entry::kSignal));
  l.beacon_period = core::get_le16(e, entry::kBeaconInterval);
  l.atim_window = core::get_le16(e, entry::kAtimWindow);
  l.channel = core::get_le16(e, entry::kChannel);
  // Infrastructure holds only when ESS is set and IBSS is clear. Both bits set counts as not
  // infrastructure.
  l.infrastructure = (capability & kCapabilityMode) == core::capability::kEss;
  l.rates = std::span(e).subspan(entry::kRates, kRateBytes);
  return l;
}

}  // namespace

std::uint32_t channel_frequency_khz(std::uint32_t channel) {
  // A channel outside the range takes the frequency of the nearest end.
  channel = std::clamp<std::uint32_t>(channel, core::radio::kChannelFirst, core::radio::kChannelLast);
  // The last channel does not follow the 5 MHz step, so its frequency is given directly.
  if (channel == core::radio::kChannelLast) return kChannel14Khz;
  // Channel 6, for example: 2412000 + 5000 × 5 = 2437000 kHz.
  return kFirstChannelKhz + kChannelSpacingKhz * (channel - 1);
}

std::optional<std::uint32_t> channel_of_frequency(std::uint32_t khz) {
  // This inverts the conversion by trying each channel. Only an exact match counts, so 2440000
  // gives nothing.
  for (std::uint32_t c = core::radio::kChannelFirst; c <= core::radio::kChannelLast; ++c) {
    if (channel_frequency_khz(c) == khz) return c;
  }
  return std::nullopt;
}

std::array<std::uint8_t, kConfigurationBytes> configuration_block(std::uint32_t beacon_period,
                                                                  std::uint32_t atim_window, std::uint32_t channel) {
  // Zero-initialized, so every byte past the hopping length word stays zero.
  std::array<std::uint8_t, kConfigurationBytes> b{};
  core::put_le32(b, 0, kConfigurationBytes);
  core::put_le32(b, 4, beacon_period);
  core::put_le32(b, 8, atim_window);
  core::put_le32(b, 12, channel_frequency_khz(channel));
  core::put_le32(b, 16, kHoppingPartBytes);
  return b;
}

RequestStep scan_request() {
  // 19 words: the all-channel mask, then 2, then 17 zeros.
  core::Record r{kScanRecord, std::vector<std::uint16_t>(kScanRecordWords, 0)};
  r.data[0] = kScanAllChannels;
  r.data[1] = kScanSecondWord;
  return RequestStep::write(std::move(r));
}

ScanFrame take_scan_results(ScanStore& store, std::uint8_t& scan_pending, std::span<const std::uint8_t> frame) {
  const auto f = core::InformationFrame::parse(frame);
  // A frame that does not parse, or parses with another type, is left for the core.
  if (!f) return ScanFrame::NotScanResults;
  std::size_t entry_words = 0;
  if (f->type() == core::info::kScanResults) entry_words = core::info::kScanEntryWords;
  else if (f->type() == core::info::kScanResultsWithRates) entry_words = core::info::kScanEntryWithRatesWords;
  else return ScanFrame::NotScanResults;
  if (f->length() < core::info::kScanHeadWords) return ScanFrame::Malformed;
  // A frame with the head and no entries empties the store and clears the pending flag, even when
  // no scan was asked for.
  if (f->length() == core::info::kScanHeadWords) {
    scan_pending = 0;
    store.entries.clear();
    return ScanFrame::Emptied;
  }
  const std::size_t words = f->length() - core::info::kScanHeadWords;
  // The words after the head must divide into whole entries of the frame type's size.
  if (words % entry_words != 0) return ScanFrame::OddLength;
  // Results nobody asked for are dropped and the store keeps its old entries. This check comes
  // only after the length checks, so a bad frame reports its fault first.
  if (scan_pending == 0) return ScanFrame::Unasked;
  // Cleared before storing, so a second results frame for the same request returns Unasked.
  scan_pending = 0;
  const std::size_t count = words / entry_words;
  const std::size_t entry_bytes = entry_words * 2;
  // parse() saw every word the length promises.
  const auto entries = frame.subspan(kEntriesOffset, count * entry_bytes);
  // The new entries replace the old ones outright.
  store.entries.assign(count, ScanEntryBytes{});
  for (std::size_t i = 0; i < count; ++i) {
    const auto one = entries.subspan(i * entry_bytes, entry_bytes);
    std::copy(one.begin(), one.end(), store.entries[i].begin());
  }
  return ScanFrame::Stored;
}

std::vector<std::uint8_t> bssid_list(const ScanStore& store, const std::optional<CurrentNetwork>& current) {
  const auto current_ssid = [&] {
    // The SSID characters are taken as bytes and capped at kRecordTextMax, the same cap
    // stored_ssid applies, so the two compare alike.
    return std::span(reinterpret_cast<const std::uint8_t*>(current->ssid.data()),
                     std::min(current->ssid.size(), core::kRecordTextMax));
  };
  // The match is by SSID alone. A stored entry with the same name but another BSSID still keeps
  // the current network out.
  const bool add_current =
      current && std::none_of(store.entries.begin(), store.entries.end(), [&](const ScanEntryBytes& e) {
        return std::ranges::equal(stored_ssid(e), current_ssid());
      });
  const std::size_t count = store.entries.size() + (add_current ? 1 : 0);
  // The list is a 4-byte count followed by zero-filled entries. Two stored entries plus the
  // current one take 4 + 3 × kListEntryBytes.
  std::vector<std::uint8_t> out(4 + count * kListEntryBytes, 0);
  core::put_le32(out, 0, static_cast<std::uint32_t>(count));
  auto next = std::span(out).subspan(4);
  for (const ScanEntryBytes& e : store.entries) {
    emit(next.first(kListEntryBytes), from_stored(e));
    next = next.subspan(kListEntryBytes);
  }
  if (add_current) {
    ListEntry l;
    l.bssid = current->bssid;
    l.ssid = current_ssid();
    // The current network's entry is always marked private and uses fixed signal, beacon period
    // and rates. Its rate bytes after the fourth are zero.
    l.privacy = true;
    l.signal = kCurrentSignal;
    l.beacon_period = kCurrentBeaconPeriod;
    l.atim_window = 0;
    l.channel = current->channel;
    l.infrastructure = current->infrastructure;
    l.rates = kCurrentRates;
    emit(next.first(kListEntryBytes), l);
  }
  return out;
}

}  // namespace usb
