#include "drivers/core/link/driver_ibss.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "drivers/core/link/ibss_selection.h"
#include "drivers/core/link/media_state.h"

namespace core {

namespace {

constexpr std::uint16_t kPortTypeDriverIbss = 4;
constexpr std::size_t kMaxSsid = 32;

std::string_view configured_ssid(const AdapterContext& adapter) {
  return std::string_view(adapter.ssid).substr(0, kMaxSsid);
}

// Disable, the records, enable: every step must succeed.
bool reconfigure(AdapterContext& adapter, const std::vector<Record>& records) {
  ControllerPort& mac = *adapter.controller;
  if (!mac.command(commands::disable())) return false;
  for (const Record& r : records) {
    if (!mac.put_record(r)) return false;
  }
  if (!mac.command(commands::enable())) return false;
  adapter.link_state = link::kStartedOrOutOfRange;
  return true;
}

IbssPeer& peer_slot(LinkWatch& watch, const MacAddress& sender) {
  auto& peers = watch.peers;
  for (auto& p : peers) {
    if (p.in_use && p.address == sender) return p;
  }
  for (auto& p : peers) {
    if (!p.in_use) return p;
  }
  return *std::max_element(peers.begin(), peers.end(),
                           [](const IbssPeer& a, const IbssPeer& b) { return a.age < b.age; });
}

}  // namespace

bool ibss_rate_fixed(const AdapterContext& adapter) {
  switch (adapter.tx_rate) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
      return true;
    default:
      return false;
  }
}

bool join_ibss(AdapterContext& adapter, std::span<const ScanEntry> entries) {
  IbssWishes wishes;
  wishes.wep_on = adapter.wep_req != 0;
  wishes.preamble_mode = adapter.preamble_mode;
  wishes.ssid = configured_ssid(adapter);
  wishes.supported_rates = adapter.supported_rates;
  wishes.tx_rate = adapter.tx_rate;
  if (adapter.channel_mask != 0) wishes.channel_mask = adapter.channel_mask;
  const auto chosen = choose_ibss(entries, wishes);
  if (!chosen) return false;
  const ScanEntry& winner = entries[*chosen];
  const auto tx_rates = static_cast<std::uint16_t>(rate_mask(winner.rates) & adapter.tx_rate);
  // The interval comes from the air too; the controller gets one it accepts.
  const auto beacon_interval =
      std::clamp(winner.beacon_interval, radio::kBeaconPeriodMin, radio::kBeaconPeriodMax);
  const bool joined = reconfigure(adapter, {word_record(rid::kSupportedRates, adapter.supported_rates),
                                            word_record(rid::kBasicRates, basic_rate_mask(winner.rates)),
                                            word_record(rid::kTxRateMask, tx_rates),
                                            ssid_record(rid::kOwnSsid, configured_ssid(adapter)),
                                            word_record(rid::kBeaconInterval, beacon_interval),
                                            bytes_record(rid::kIbssBssid, winner.bssid),
                                            word_record(rid::kOwnChannel, winner.channel),
                                            word_record(rid::kPortType, kPortTypeDriverIbss)});
  if (!joined) return false;
  adapter.current_bssid = winner.bssid;
  adapter.channel = winner.channel;
  return true;
}

bool start_own_ibss(AdapterContext& adapter) {
  const MacAddress bssid = own_ibss_bssid(adapter.permanent_address, configured_ssid(adapter));
  adapter.current_bssid = bssid;
  return reconfigure(adapter, {word_record(rid::kSupportedRates, adapter.supported_rates),
                               word_record(rid::kBasicRates, adapter.basic_rates),
                               ssid_record(rid::kOwnSsid, configured_ssid(adapter)),
                               word_record(rid::kBeaconInterval, adapter.beacon_period),
                               bytes_record(rid::kIbssBssid, bssid),
                               word_record(rid::kOwnChannel, static_cast<std::uint16_t>(adapter.channel)),
                               word_record(rid::kPortType, static_cast<std::uint16_t>(adapter.port_type))});
}

void take_ibss_beacon(AdapterContext& adapter, const ReceiveDescriptor& d, std::span<const std::uint8_t> body) {
  if (!d.is_beacon() || d.address3() != adapter.current_bssid) return;
  // Beacons are looked at where they lie: the receive area may hold
  // fragments being joined.
  const std::size_t length = d.data_length();
  if (length > kMaxReceivePayload || length > body.size()) return;
  const auto beacon = parse_beacon(body.first(length));
  if (!beacon || beacon->ssid != configured_ssid(adapter)) return;

  LinkWatch& watch = adapter.watch;
  watch.ibss_seen = 1;
  adapter.link_state = link::kConnected;
  // After a silent period reported the loss, the network is back.
  report_connect(adapter);

  IbssPeer& peer = peer_slot(watch, d.address2());
  peer.in_use = 1;
  peer.address = d.address2();
  peer.short_preamble = (beacon->capability & capability::kShortPreamble) ? 1 : 0;
  if (ibss_rate_fixed(adapter)) {
    peer.rate = watch.ibss_rate;
    peer.transmit_rate = 0;
  } else {
    peer.rate = beacon->highest_rate;
    peer.transmit_rate = static_cast<std::uint8_t>(5 * beacon->highest_rate);
  }
  peer.age = 0;

  std::uint8_t lowest = 0;
  for (const auto& p : watch.peers) {
    if (p.in_use && p.rate != 0 && (lowest == 0 || p.rate < lowest)) lowest = p.rate;
  }
  watch.ibss_default_rate = 5u * lowest;
}

}  // namespace core
