/*
 * Turns the simulated air around an adapter into text for the host's output, and reports the
 * adapter's link state as it changes. The describe functions only read their arguments: an access
 * point's configuration, the ping session's counts, the adapter context, the firmware's statistics
 * array and the air's counters. They return multi-line text. LinkWatch polls the adapter on the
 * loop every 20 ms, prints a line only when the state differs from the last one it saw, and
 * cancels its timer when it is destroyed.
 */
#include "apps/koralhost/air_setup.h"

#include <sstream>

#include "apps/koralhost/adapter_report.h"

namespace koralhost {

namespace {

using namespace std::chrono_literals;

// Each byte becomes two uppercase hex digits, high nibble first, so {0x0B, 0xAD} gives "0BAD". An
// empty vector gives an empty string.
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

sim::AccessPointWish access_point_wish(const Options& options) {
  return sim::AccessPointWish{options.ap_ssid, options.ap_channel, options.ap_key};
}

std::string describe_access_point(const sim::AccessPointConfig& ap) {
  std::ostringstream out;
  // The WEP key is shown one-based, so tx_key 0 prints as "key 1". int{} makes each small field
  // print as a number rather than as a character.
  out << "simulated access point \"" << ap.ssid << "\" " << format_address(ap.bssid) << " on channel "
      << int{ap.channel} << ", signal " << ap.signal << ", WEP "
      << (ap.privacy ? "on, key " + std::to_string(ap.tx_key + 1) + " = " + hex_text(ap.keys[ap.tx_key]) : "off")
      << "\n  host behind it: " << int{ap.host_ip[0]} << "." << int{ap.host_ip[1]} << "." << int{ap.host_ip[2]} << "."
      << int{ap.host_ip[3]} << " " << format_address(ap.host_mac) << "\n";
  return out.str();
}

std::string describe_traffic(const PingCounts& counts, const core::AdapterContext& adapter,
                             const std::array<std::uint16_t, 32>& s, const sim::Air& air, sim::Air::Id ap) {
  const auto& c = air.counters();
  std::ostringstream out;
  // The adapter counts line sums unicast and multicast frames from the statistics array, indexed
  // by the sim::stat constants.
  out << "traffic\n"
      << "  sent            " << counts.sent << " packets, " << counts.completed << " completed by the driver, "
      << counts.refused << " refused for resources and sent again\n"
      << "  answers         " << counts.arp_replies << " ARP replies, " << counts.echo_replies << " replies to " << counts.echo_requests << " pings, "
      << counts.received << " frames indicated\n"
      << "  transmit        " << adapter.transmit.build_failures << " frames lost on the way, "
      << adapter.transmit.check_mismatches << " write-check mismatches\n"
      << "  access point    " << air.received_by_ap(ap).total() << " frames taken in, " << c.wep_failures
      << " undecryptable, " << c.refused_unencrypted << " refused unencrypted\n"
      << "  adapter counts  " << s[sim::stat::kTxUnicastFrames] + s[sim::stat::kTxMulticastFrames] << " frames sent, "
      << s[sim::stat::kRxUnicastFrames] + s[sim::stat::kRxMulticastFrames] << " received, "
      << s[sim::stat::kRxDiscardsNoBuffer] << " lost for want of a buffer\n";
  return out.str();
}

LinkWatch::LinkWatch(platform::Loop& loop, const core::AdapterContext& adapter, std::ostream& out)
    : loop_(loop), timer_(0) {
  // The last state seen is shared with the callback. Starting at -1, the first tick prints
  // whatever state it finds.
  auto last = std::make_shared<int>(-1);
  // adapter and out are captured by reference, so both must outlive this watch. The destructor's
  // cancel ends the callback.
  timer_ = loop_.add_periodic(20ms, [&adapter, &out, last] {
    if (*last == adapter.link_state) return;
    *last = adapter.link_state;
    out << "  link state: " << link_state_name(adapter.link_state) << "\n";
  });
}

// Cancelling here keeps the callback from touching adapter or out after the watch is gone.
LinkWatch::~LinkWatch() { loop_.cancel(timer_); }

}  // namespace koralhost
