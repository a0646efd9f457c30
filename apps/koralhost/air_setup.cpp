#include "apps/koralhost/air_setup.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <strings.h>

#include "apps/koralhost/adapter_report.h"
#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/wep/wep_keys.h"

namespace koralhost {

namespace {

using namespace std::chrono_literals;

// The last value given for `name` (the command line wins over the file).
std::string keyword(const Options& options, const char* name, std::string fallback = {}) {
  for (auto it = options.keywords.rbegin(); it != options.keywords.rend(); ++it) {
    if (::strcasecmp(it->first.c_str(), name) == 0) return it->second;
  }
  return fallback;
}

std::string hex_text(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace

sim::AccessPointConfig access_point_for(const Options& options, const sim::MacFirmware& firmware) {
  sim::AccessPointConfig ap;
  const std::string ssid = keyword(options, "SSID", "ANY");
  if (options.ap_ssid) {
    ap.ssid = *options.ap_ssid;
  } else if (::strcasecmp(ssid.c_str(), "ANY") != 0 && !ssid.empty()) {
    ap.ssid = ssid.substr(0, 32);
  }
  ap.channel = options.ap_channel;

  const long wep_req = std::strtol(keyword(options, "WepReq", "0").c_str(), nullptr, 10);
  ap.privacy = wep_req != 0 || options.ap_key.has_value();
  if (!ap.privacy) return ap;
  if (options.ap_key) {
    const std::vector<std::uint8_t> key = core::decode_hex_key_text(*options.ap_key);
    for (auto& slot : ap.keys) slot = key;
    return ap;
  }
  core::WepKeySources sources;
  const std::string phrase = keyword(options, "EsarHpsSap");
  const std::string text = keyword(options, "DefaultKeys");
  sources.pass_phrase = phrase;
  sources.key_text = text;
  sources.key_length = wep_req == 6 ? 13 : 5;
  std::copy(sim::MacFirmware::kPermanentAddress.begin(), sim::MacFirmware::kPermanentAddress.end(),
            sources.keying.address.begin());
  if (auto serial = firmware.record(core::rid::kAdapterSerial)) {
    const std::vector<std::uint8_t> bytes = core::words_to_bytes(*serial);
    std::copy_n(bytes.begin(), std::min(bytes.size(), sources.keying.serial.size()), sources.keying.serial.begin());
  }
  const core::DerivedWepKeys derived = core::derive_wep_keys(sources);
  for (std::size_t i = 0; i < ap.keys.size(); ++i) {
    ap.keys[i].assign(derived.keys[i].begin(), derived.keys[i].begin() + static_cast<std::ptrdiff_t>(sources.key_length));
  }
  const long key_id = std::strtol(keyword(options, "DefaultKeyId", "1").c_str(), nullptr, 10);
  ap.tx_key = static_cast<std::uint8_t>(derived.default_key_index.value_or(static_cast<std::uint8_t>(std::clamp(key_id, 1L, 4L) - 1)));
  return ap;
}

std::string describe_access_point(const sim::AccessPointConfig& ap) {
  std::ostringstream out;
  out << "simulated access point \"" << ap.ssid << "\" " << format_address(ap.bssid) << " on channel "
      << int{ap.channel} << ", signal " << ap.signal << ", WEP "
      << (ap.privacy ? "on, key " + std::to_string(ap.tx_key + 1) + " = " + hex_text(ap.keys[ap.tx_key]) : "off")
      << "\n  host behind it: " << int{ap.host_ip[0]} << "." << int{ap.host_ip[1]} << "." << int{ap.host_ip[2]} << "."
      << int{ap.host_ip[3]} << " " << format_address(ap.host_mac) << "\n";
  return out.str();
}

std::string describe_traffic(const PingCounts& counts, const core::AdapterContext& adapter,
                             sim::MacFirmware& firmware, const sim::Air& air, sim::Air::Id ap) {
  const auto& s = firmware.statistics();
  const auto& c = air.counters();
  std::ostringstream out;
  out << "traffic\n"
      << "  sent            " << counts.sent << " packets, " << counts.completed << " completed by the driver, "
      << counts.refused << " refused for resources and sent again\n"
      << "  answers         " << counts.arp_replies << " ARP replies, " << counts.echo_replies << " replies to " << counts.echo_requests << " pings, "
      << counts.received << " frames indicated\n"
      << "  transmit        " << adapter.transmit.build_failures << " frames lost on the way, "
      << adapter.transmit.check_mismatches << " write-check mismatches\n"
      << "  access point    " << air.received_by_ap(ap).size() << " frames taken in, " << c.wep_failures
      << " undecryptable, " << c.refused_unencrypted << " refused unencrypted\n"
      << "  adapter counts  " << s[sim::stat::kTxUnicastFrames] + s[sim::stat::kTxMulticastFrames] << " frames sent, "
      << s[sim::stat::kRxUnicastFrames] + s[sim::stat::kRxMulticastFrames] << " received, "
      << s[sim::stat::kRxDiscardsNoBuffer] << " lost for want of a buffer\n";
  return out.str();
}

LinkWatch::LinkWatch(platform::Loop& loop, const core::AdapterContext& adapter, std::ostream& out)
    : loop_(loop), timer_(0) {
  auto last = std::make_shared<int>(-1);
  timer_ = loop_.add_periodic(20ms, [&adapter, &out, last] {
    if (*last == adapter.link_state) return;
    *last = adapter.link_state;
    out << "  link state: " << link_state_name(adapter.link_state) << "\n";
  });
}

LinkWatch::~LinkWatch() { loop_.cancel(timer_); }

}  // namespace koralhost
