/*
 * Turns an access point or ad hoc peer description into one BssSettings and runs the member from
 * it. receive() takes a station's data frame: it opens or refuses WEP, turns the frame into
 * Ethernet, logs it, and lets the IpHost answer. frame_for() goes the other way, sealing and
 * numbering each outgoing data frame with the member's running sequence counter. The beacon, scan
 * entry, association and deauthentication builders read only the settings. The capability bits are
 * shared by all of them.
 */
#include "sim/air/bss_member.h"

#include <utility>

namespace sim {

namespace {

// A body whose SNAP type cannot be read counts as not EAPOL, so receive() refuses it when
// unencrypted frames are excluded.
bool is_eapol(std::span<const std::uint8_t> body) {
  const auto type = snap_type(body);
  return type && *type == ethertype::kEapol;
}

// For an access point its own address is its BSSID, and the configured host behind it answers ARP
// and ping. ATIM window and short preamble keep their defaults.
BssSettings settings_of(const AccessPointConfig& c) {
  BssSettings s;
  s.type = BssType::Infrastructure;
  s.ssid = c.ssid;
  s.bssid = c.bssid;
  s.address = c.bssid;
  s.channel = c.channel;
  s.privacy = c.privacy;
  s.keys = c.keys;
  s.tx_key = c.tx_key;
  s.exclude_unencrypted = c.exclude_unencrypted;
  s.signal = c.signal;
  s.noise = c.noise;
  s.beacon_interval = c.beacon_interval;
  s.rates = c.rates;
  s.host_mac = c.host_mac;
  s.host_ip = c.host_ip;
  return s;
}

// Exclusion of unencrypted frames is forced on here, and the answering host is the peer itself:
// host_mac is the peer's own address.
BssSettings settings_of(const AdhocPeerConfig& c) {
  BssSettings s;
  s.type = BssType::Independent;
  s.ssid = c.ssid;
  s.bssid = c.bssid;
  s.address = c.address;
  s.channel = c.channel;
  s.privacy = c.privacy;
  s.keys = c.keys;
  s.tx_key = c.tx_key;
  s.exclude_unencrypted = true;
  s.signal = c.signal;
  s.noise = c.noise;
  s.beacon_interval = c.beacon_interval;
  s.atim_window = c.atim_window;
  s.short_preamble = c.short_preamble;
  s.rates = c.rates;
  s.host_mac = c.address;
  s.host_ip = c.ip;
  return s;
}

}  // namespace

BssMember::BssMember(AccessPointConfig config, std::uint32_t first_iv, std::size_t log_capacity)
    : BssMember(config, settings_of(config), first_iv, log_capacity) {}

BssMember::BssMember(AdhocPeerConfig config, std::uint32_t first_iv, std::size_t log_capacity)
    : BssMember(config, settings_of(config), first_iv, log_capacity) {}

// host_ is built from settings_, which works because settings_ is declared before host_ and so is
// initialized first.
BssMember::BssMember(std::variant<AccessPointConfig, AdhocPeerConfig> described, BssSettings settings,
                     std::uint32_t first_iv, std::size_t log_capacity)
    : described_(std::move(described)),
      settings_(std::move(settings)),
      host_(settings_.host_mac, settings_.host_ip),
      iv_(first_iv),
      received_(log_capacity) {}

// An encrypted frame fails with WepFailure both when privacy is off (nothing tries to open it) and
// when opening fails. An unencrypted frame passes when privacy or exclusion is off, or when it
// carries EAPOL.
BssMember::Taken BssMember::receive(const dot11::Frame& frame, FrameCipher& cipher) {
  Taken taken;
  const bool encrypted = frame.has(dot11::fc::kWep);
  std::optional<std::vector<std::uint8_t>> plain;
  if (encrypted) {
    if (settings_.privacy) plain = cipher.open(settings_.keys, frame.body);
    if (!plain) {
      taken.refusal = Refusal::WepFailure;
      return taken;
    }
  } else if (settings_.privacy && settings_.exclude_unencrypted && !is_eapol(frame.body)) {
    taken.refusal = Refusal::Unencrypted;
    return taken;
  }
  // To the distribution system address 3 names the destination; within an
  // IBSS address 1 does.
  const bool infrastructure = settings_.type == BssType::Infrastructure;
  // The source is always address 2, and the body is the decrypted one when there was one.
  taken.frame = from_llc_body(infrastructure ? frame.addr3 : frame.addr1, frame.addr2, plain ? *plain : frame.body);
  // Built in the log only: a log that keeps nothing costs no copy.
  received_.emplace_back(taken.frame, encrypted);
  // Only an access point relays; an ad hoc peer keeps what it takes in.
  taken.relay = infrastructure;
  // The host is asked only about frames to its MAC or to a group address; answer() filters further
  // by type.
  if (taken.frame.destination == host_.mac() || dot11::is_group(taken.frame.destination)) {
    taken.reply = host_.answer(taken.frame);
  }
  return taken;
}

// An access point sets FromDS; an ad hoc peer sets neither DS bit.
dot11::Frame BssMember::frame_for(const EthernetFrame& eth, FrameCipher& cipher) {
  const bool infrastructure = settings_.type == BssType::Infrastructure;
  std::uint16_t control = dot11::fc::kTypeData | (infrastructure ? dot11::fc::kFromDs : 0);
  std::vector<std::uint8_t> body = llc_body(eth);
  if (settings_.privacy) {
    control |= dot11::fc::kWep;
    // Only the low two bits choose the key, so tx_key 5 seals with key 1.
    const std::uint8_t key = settings_.tx_key & 3;
    body = cipher.seal(settings_.keys[key], key, iv_, body);
  }
  // The sequence number sits above the 4 fragment bits, and the cast wraps it every 4096 frames:
  // counter 4097 gives 65552, which truncates to 16, field value 1.
  const auto sequence = static_cast<std::uint16_t>(sequence_++ << 4);
  // From the distribution system address 3 names the source; within an
  // IBSS it is the BSSID.
  if (infrastructure) return dot11::Frame{control, 0, eth.destination, settings_.bssid, eth.source, sequence, std::move(body)};
  // Within an IBSS the Ethernet source is not carried; address 2 is the member's own address.
  return dot11::Frame{control, 0, eth.destination, settings_.address, settings_.bssid, sequence, std::move(body)};
}

// Short preamble is only ever set for an ad hoc peer.
std::uint16_t BssMember::capability() const {
  return static_cast<std::uint16_t>((settings_.type == BssType::Infrastructure ? dot11::cap::kEss : dot11::cap::kIbss) |
                                    (settings_.privacy ? dot11::cap::kPrivacy : 0) |
                                    (settings_.short_preamble ? dot11::cap::kShortPreamble : 0));
}

dot11::Frame BssMember::beacon(std::uint64_t timestamp_us) const {
  const dot11::BeaconInfo info{settings_.ssid, settings_.channel, settings_.beacon_interval,
                               capability(),   settings_.rates,   timestamp_us};
  // Beacons always carry sequence 0 and go to broadcast from the member's own address.
  return dot11::Frame{dot11::fc::kBeacon, 0, dot11::kBroadcast, settings_.address, settings_.bssid, 0,
                      dot11::beacon_body(info)};
}

ScanEntry BssMember::scan_entry() const {
  return ScanEntry{settings_.channel,         settings_.noise, settings_.signal, settings_.bssid,
                   settings_.beacon_interval, capability(),    settings_.ssid,   settings_.rates,
                   settings_.atim_window};
}

std::array<dot11::Frame, 4> BssMember::association_exchange(const dot11::Address& station) const {
  using namespace dot11;
  const Address& bssid = settings_.bssid;
  // Both directions are built here in order: the station's and the access point's authentication
  // frames, then the station's association request and the access point's response, all with the
  // BSSID as address 3.
  return {Frame{fc::kAuthentication, 0, bssid, station, bssid, 0, authentication_body(1, 0)},
          Frame{fc::kAuthentication, 0, station, bssid, bssid, 0, authentication_body(2, 0)},
          Frame{fc::kAssocRequest, 0, bssid, station, bssid, 0,
                association_request_body(capability(), settings_.ssid, settings_.rates)},
          Frame{fc::kAssocResponse, 0, station, bssid, bssid, 0,
                association_response_body(capability(), 0, 1, settings_.rates)}};
}

dot11::Frame BssMember::deauthentication(const dot11::Address& station) const {
  // Sent from the BSSID to the one station named.
  return dot11::Frame{dot11::fc::kDeauthentication, 0, station, settings_.bssid, settings_.bssid, 0,
                      dot11::reason_body(1)};
}

}  // namespace sim
