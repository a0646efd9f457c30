#include "sim/air/air.h"

#include <algorithm>
#include <memory>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/wep/wep_cipher.h"
#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

// How long the air takes for what it does on its own.
constexpr platform::Duration kAssociationTime = 5ms;
constexpr platform::Duration kAnswerTime = 1ms;
constexpr platform::Duration kScanTime = 30ms;
constexpr platform::Duration kSearchPeriod = 1s;
constexpr platform::Duration kTimeUnit = 1024us;
// The record value of the scan mode that leaves scanning and joining to the
// host.
constexpr std::uint16_t kHostScanMode = 3;
// Firmware port type of an IBSS the host joined or started.
constexpr std::uint16_t kPortTypeHostIbss = 4;
// WEP flags record bits.
constexpr std::uint16_t kWepOn = 0x0001;
constexpr std::uint16_t kWepExclude = 0x0002;
constexpr std::uint16_t kWepEncryptInDriver = 0x0010;
constexpr std::uint16_t kWepDecryptInDriver = 0x0080;

std::vector<std::uint8_t> bytes_of(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> out;
  out.reserve(words.size() * 2);
  for (std::uint16_t w : words) platform::append_le16(out, w);
  return out;
}

// An address as the three little-endian words of a record.
std::vector<std::uint16_t> words_of(const dot11::Address& address) {
  return {platform::get_le16(address, 0), platform::get_le16(address, 2), platform::get_le16(address, 4)};
}

// A counted text record: byte count, then the text; a count that claims more
// than the record holds is cut to what is there.
std::string text_of(const std::optional<std::vector<std::uint16_t>>& words) {
  if (!words || words->empty()) return {};
  const std::vector<std::uint8_t> bytes = bytes_of(*words);
  const std::size_t count = std::min<std::size_t>({(*words)[0], 32, bytes.size() - 2});
  return std::string(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(count));
}

std::optional<dot11::Address> address_of(const std::optional<std::vector<std::uint16_t>>& words) {
  if (!words || words->size() < 3) return std::nullopt;
  const std::vector<std::uint8_t> bytes = bytes_of(*words);
  dot11::Address a{};
  std::copy_n(bytes.begin(), 6, a.begin());
  return a;
}

std::uint16_t word_of(const std::optional<std::vector<std::uint16_t>>& words, std::uint16_t fallback = 0) {
  return words && !words->empty() ? (*words)[0] : fallback;
}

bool is_eapol(std::span<const std::uint8_t> body) {
  const auto type = snap_type(body);
  return type && *type == ethertype::kEapol;
}

std::uint16_t receive_status(std::span<const std::uint8_t> body) {
  if (starts_with_rfc1042(body)) return core::rx_status::kRfc1042;
  if (starts_with_bridge_tunnel(body)) return core::rx_status::kBridgeTunnel;
  return 0;
}

}  // namespace

Air::Air(platform::Loop& loop, MacFirmware& station, StationLock lock)
    : loop_(loop), station_(station), lock_(std::move(lock)) {
  if (lock_) hooks_ = std::make_unique<platform::ThreadInbox>(loop_);
  locked([this] {
    // Keep whatever else listens to the firmware (a test, a trace) informed.
    chained_transmit_ = std::move(station_.on_transmit);
    chained_record_ = std::move(station_.on_record_written);
    chained_port_ = std::move(station_.on_port_enabled);
    // Handled at once on the loop's own thread; from another thread, a copy
    // of the event goes over to it.
    station_.on_transmit = [this](const TransmittedFrame& f) {
      if (chained_transmit_) chained_transmit_(f);
      if (!hooks_) return on_transmit(f);
      from_other_thread([this, f] { on_transmit(f); });
    };
    station_.on_record_written = [this](const WrittenRecord& r) {
      if (chained_record_) chained_record_(r);
      if (!hooks_) return on_record(r);
      from_other_thread([this, r] { on_record(r); });
    };
    station_.on_port_enabled = [this](bool enabled) {
      if (chained_port_) chained_port_(enabled);
      if (!hooks_) return on_port(enabled);
      from_other_thread([this, enabled] { on_port(enabled); });
    };
  });
  search_timer_ = loop_.add_periodic(kSearchPeriod, [this] { locked([this] { try_associate(); }); });
}

Air::~Air() {
  locked([this] {
    station_.on_transmit = std::move(chained_transmit_);
    station_.on_record_written = std::move(chained_record_);
    station_.on_port_enabled = std::move(chained_port_);
  });
  hooks_.reset();
  loop_.cancel(search_timer_);
  for (platform::TimerId id : timers_) loop_.cancel(id);
}

void Air::locked(const std::function<void()>& fn) {
  if (!lock_ || lock_held_) {
    fn();
    return;
  }
  lock_([&] {
    lock_held_ = true;
    fn();
    lock_held_ = false;
  });
}

void Air::from_other_thread(std::function<void()> fn) {
  hooks_->post([this, fn = std::move(fn)] { locked(fn); });
}

void Air::after(platform::Duration delay, std::function<void()> fn) {
  auto id = std::make_shared<platform::TimerId>(0);
  *id = loop_.add_timer(delay, [this, id, fn = std::move(fn)] {
    timers_.erase(*id);
    locked(fn);
  });
  timers_.insert(*id);
}

Air::Id Air::add_access_point(AccessPointConfig config) {
  const Id id = aps_.size();
  IpHost host(config.host_mac, config.host_ip);
  const auto period = kTimeUnit * std::max<std::uint16_t>(config.beacon_interval, 1);
  aps_.push_back(AccessPoint{std::move(config), host, true, 0x00A000u + static_cast<std::uint32_t>(id) * 0x1000u, 0,
                                 platform::RingLog<ReceivedFrame>(log_.capacity())});
  timers_.insert(loop_.add_periodic(period, [this, id] { locked([this, id] { beacon_ap(id); }); }));
  return id;
}

Air::Id Air::add_peer(AdhocPeerConfig config) {
  const Id id = peers_.size();
  IpHost host(config.address, config.ip);
  const auto period = kTimeUnit * std::max<std::uint16_t>(config.beacon_interval, 1);
  peers_.push_back(Peer{std::move(config), host, 0x00B000u + static_cast<std::uint32_t>(id) * 0x1000u, 0,
                        platform::RingLog<ReceivedFrame>(log_.capacity())});
  timers_.insert(loop_.add_periodic(period, [this, id] { locked([this, id] { beacon_peer(id); }); }));
  return id;
}

// ---- what the station's firmware was told

Air::StationConfig Air::read_station_config() const {
  using namespace core::rid;
  StationConfig c;
  c.port_type = word_of(station_.record(kPortType), 1);
  c.desired_ssid = text_of(station_.record(kDesiredSsid));
  c.own_ssid = text_of(station_.record(kOwnSsid));
  c.channel = word_of(station_.record(kOwnChannel), 11);
  c.address = address_of(station_.record(kStationAddress)).value_or(dot11::Address{});
  c.ibss_bssid = address_of(station_.record(kIbssBssid)).value_or(dot11::Address{});
  c.host_scan = word_of(station_.record(kScanMode)) == kHostScanMode;
  return c;
}

Air::StationWep Air::read_station_wep() const {
  using namespace core::rid;
  StationWep w;
  const std::uint16_t flags = word_of(station_.record(kWepFlags));
  w.on = flags & kWepOn;
  w.exclude_unencrypted = flags & kWepExclude;
  w.encrypt_in_driver = flags & kWepEncryptInDriver;
  w.decrypt_in_driver = flags & kWepDecryptInDriver;
  w.default_key = static_cast<std::uint8_t>(word_of(station_.record(kDefaultKeyIndex)) & 3);
  for (int i = 0; i < 4; ++i) {
    auto words = station_.record(core::rid::wep_key(i));
    if (!words) continue;
    // Three words hold a 5-byte key, seven a 13-byte one.
    const std::size_t length = words->size() <= 3 ? 5 : 13;
    std::vector<std::uint8_t> key = bytes_of(*words);
    key.resize(length, 0);
    w.keys[static_cast<std::size_t>(i)] = std::move(key);
  }
  return w;
}

std::uint16_t Air::station_port_type() const { return word_of(station_.record(core::rid::kPortType), 1); }

// ---- firmware hooks

void Air::on_port(bool enabled) {
  associated_.reset();
  lost_to_range_.reset();
  bssid_ = {};
  if (!enabled) return;
  station_config_ = read_station_config();
  const StationConfig& c = station_config_;
  if (c.port_type == 1) {
    if (!c.host_scan) after(kAssociationTime, [this] { try_associate(); });
    return;
  }
  // Ad hoc: join the peers of our SSID on our channel, or start our own
  // cell; with the host managing the cell, take the BSSID it chose.
  if (c.port_type == kPortTypeHostIbss) {
    bssid_ = c.ibss_bssid;
  } else {
    bssid_ = c.address;
    bssid_[0] = static_cast<std::uint8_t>((bssid_[0] | 0x02) & ~0x01);
    for (const Peer& p : peers_) {
      if (p.config.ssid == c.own_ssid && p.config.channel == c.channel) {
        bssid_ = p.config.bssid;
        break;
      }
    }
  }
  using namespace core::rid;
  station_.set_record(kCurrentBssid, words_of(bssid_));
  station_.set_record(kPortStatus, {core::port_status::kIbss});
  station_.set_record(kCurrentChannel, {c.channel});
}

void Air::on_record(const WrittenRecord& record) {
  if (record.id == core::rid::kScanRequest) after(kScanTime, [this] { report_scan(); });
}

void Air::on_transmit(const TransmittedFrame& transmitted) {
  ++counters_.station_frames;
  if (!station_.port_enabled()) {
    bump(stat::kTxDiscards);
    return;
  }
  const auto t = parse_transmit(transmitted.bytes);
  if (!t || (t->frame_control & dot11::fc::kTypeMask) != dot11::fc::kTypeData) {
    ++counters_.malformed;
    bump(stat::kTxDiscards);
    return;
  }
  dot11::Frame frame{t->frame_control, 0, t->addr1, t->addr2, t->addr3,
                     static_cast<std::uint16_t>(station_sequence_++ << 4), t->payload};
  if (frame.has(dot11::fc::kWep)) {
    const StationWep wep = read_station_wep();
    // Without in-driver encryption the firmware seals what the driver gave it.
    if (!wep.encrypt_in_driver) {
      const std::vector<std::uint8_t>& key = wep.keys[wep.default_key];
      if (key.empty()) {
        ++counters_.malformed;
        bump(stat::kTxDiscards);
        return;
      }
      frame.body = seal(key, wep.default_key, firmware_iv_, t->payload);
    }
  }
  put_on_air(frame);
  // The destination as the 802.11 header names it: the USB adapter's
  // frames leave the descriptor's Ethernet header empty.
  const bool group = dot11::is_group(frame.has(dot11::fc::kToDs) ? frame.addr3 : frame.addr1);
  bump(group ? stat::kTxMulticastFrames : stat::kTxUnicastFrames);
  bump(group ? stat::kTxMulticastOctets : stat::kTxUnicastOctets, frame.body.size());

  const std::uint16_t port_type = station_config_.port_type;
  if (port_type == 1) {
    if (!associated_ || !frame.has(dot11::fc::kToDs) || frame.addr1 != aps_[*associated_].config.bssid) {
      ++counters_.unaddressed;
      return;
    }
    ap_receive(*associated_, std::move(frame));
    return;
  }
  bool taken = false;
  for (Id p = 0; p < peers_.size(); ++p) {
    if (!station_in_ibss_with(peers_[p])) continue;
    if (frame.addr1 == peers_[p].config.address || dot11::is_group(frame.addr1)) {
      peer_receive(p, frame);
      taken = true;
    }
  }
  if (!taken) ++counters_.unaddressed;
}

// ---- association

void Air::try_associate() {
  if (!station_.port_enabled()) {
    associated_.reset();
    return;
  }
  if (associated_ || station_config_.port_type != 1 || station_config_.host_scan) return;
  const StationWep wep = read_station_wep();
  std::optional<Id> best;
  for (Id i = 0; i < aps_.size(); ++i) {
    const AccessPoint& ap = aps_[i];
    if (!ap.in_range || ap.config.privacy != wep.on) continue;
    if (!station_config_.desired_ssid.empty() && ap.config.ssid != station_config_.desired_ssid) continue;
    if (!best || ap.config.signal > aps_[*best].config.signal) best = i;
  }
  if (best) associate(*best);
}

void Air::associate(Id id) {
  AccessPoint& ap = aps_[id];
  const dot11::Address& me = station_config_.address;
  const dot11::Address& bssid = ap.config.bssid;
  using namespace dot11;
  const std::uint16_t capability = static_cast<std::uint16_t>(cap::kEss | (ap.config.privacy ? cap::kPrivacy : 0));
  put_on_air(Frame{fc::kAuthentication, 0, bssid, me, bssid, 0, authentication_body(1, 0)});
  put_on_air(Frame{fc::kAuthentication, 0, me, bssid, bssid, 0, authentication_body(2, 0)});
  put_on_air(Frame{fc::kAssocRequest, 0, bssid, me, bssid, 0,
                   association_request_body(capability, ap.config.ssid, ap.config.rates)});
  put_on_air(Frame{fc::kAssocResponse, 0, me, bssid, bssid, 0,
                   association_response_body(capability, 0, 1, ap.config.rates)});

  const bool back_in_range = lost_to_range_ == id;
  associated_ = id;
  lost_to_range_.reset();
  bssid_ = bssid;
  using namespace core::rid;
  station_.set_record(kCurrentBssid, words_of(bssid));
  station_.set_record(kPortStatus, {core::port_status::kAssociated});
  station_.set_record(kCurrentChannel, {ap.config.channel});
  station_.set_record(kLinkQuality, {ap.config.signal, ap.config.signal});
  station_.set_record(kSignalLevel, {ap.config.noise, ap.config.signal});
  report_link(back_in_range ? core::link_code::kInRange : core::link_code::kConnected);
}

void Air::lose_link(std::uint16_t code) {
  associated_.reset();
  station_.set_record(core::rid::kPortStatus, {core::port_status::kSearching});
  report_link(code);
}

void Air::report_link(std::uint16_t code) {
  const std::uint16_t words[] = {code};
  if (station_.deliver_information(core::info::kLinkStatus, words)) ++counters_.link_reports;
}

void Air::set_in_range(Id id, bool in_range) {
  locked([&] {
    aps_.at(id).in_range = in_range;
    if (!in_range && associated_ == id) {
      lose_link(core::link_code::kOutOfRange);
      lost_to_range_ = id;
    } else if (in_range) {
      after(kAssociationTime, [this] { try_associate(); });
    }
  });
}

void Air::deauthenticate(Id id) {
  locked([&] {
    if (associated_ != id) return;
    const AccessPoint& ap = aps_[id];
    put_on_air(dot11::Frame{dot11::fc::kDeauthentication, 0, station_config_.address, ap.config.bssid, ap.config.bssid,
                            0, dot11::reason_body(1)});
    lose_link(core::link_code::kDisconnected);
  });
}

void Air::report_scan() {
  if (!station_.port_enabled()) return;
  std::vector<ScanEntry> entries;
  for (const AccessPoint& ap : aps_) {
    if (!ap.in_range) continue;
    const auto capability = static_cast<std::uint16_t>(dot11::cap::kEss | (ap.config.privacy ? dot11::cap::kPrivacy : 0));
    entries.push_back(ScanEntry{ap.config.channel, ap.config.noise, ap.config.signal, ap.config.bssid,
                                ap.config.beacon_interval, capability, ap.config.ssid, ap.config.rates, 0});
  }
  for (const Peer& p : peers_) {
    const auto capability = static_cast<std::uint16_t>(dot11::cap::kIbss |
                                                       (p.config.privacy ? dot11::cap::kPrivacy : 0) |
                                                       (p.config.short_preamble ? dot11::cap::kShortPreamble : 0));
    entries.push_back(ScanEntry{p.config.channel, p.config.noise, p.config.signal, p.config.bssid,
                                p.config.beacon_interval, capability, p.config.ssid, p.config.rates,
                                p.config.atim_window});
  }
  const std::vector<std::uint16_t> words = scan_results_words(scan_format_, entries);
  const std::uint16_t type =
      scan_format_ == ScanFormat::Basic ? core::info::kScanResults : core::info::kScanResultsWithRates;
  if (station_.deliver_information(type, words)) ++counters_.scan_reports;
}

// ---- beacons

void Air::beacon_ap(Id id) {
  const AccessPoint& ap = aps_[id];
  // Only a capture cares about infrastructure beacons: the firmware keeps
  // them to itself.
  if (!ap.in_range || !capture_) return;
  const auto capability = static_cast<std::uint16_t>(dot11::cap::kEss | (ap.config.privacy ? dot11::cap::kPrivacy : 0));
  dot11::BeaconInfo info{ap.config.ssid, ap.config.channel, ap.config.beacon_interval, capability, ap.config.rates,
                         static_cast<std::uint64_t>(loop_.now().count())};
  put_on_air(dot11::Frame{dot11::fc::kBeacon, 0, dot11::kBroadcast, ap.config.bssid, ap.config.bssid, 0,
                          dot11::beacon_body(info)});
}

bool Air::station_in_ibss_with(const Peer& peer) const {
  if (!station_.port_enabled() || station_config_.port_type == 1) return false;
  if (peer.config.channel != station_config_.channel && station_config_.port_type != kPortTypeHostIbss) return false;
  return peer.config.bssid == bssid_;
}

void Air::beacon_peer(Id id) {
  const Peer& p = peers_[id];
  const bool to_station = station_.port_enabled() && station_port_type() == kPortTypeHostIbss && p.config.bssid == bssid_;
  if (!to_station && !capture_) return;
  const auto capability = static_cast<std::uint16_t>(dot11::cap::kIbss | (p.config.privacy ? dot11::cap::kPrivacy : 0) |
                                                     (p.config.short_preamble ? dot11::cap::kShortPreamble : 0));
  dot11::BeaconInfo info{p.config.ssid, p.config.channel, p.config.beacon_interval, capability, p.config.rates,
                         static_cast<std::uint64_t>(loop_.now().count())};
  dot11::Frame beacon{dot11::fc::kBeacon, 0, dot11::kBroadcast, p.config.address, p.config.bssid, 0,
                      dot11::beacon_body(info)};
  put_on_air(beacon);
  // A cell the host runs needs the beacons to see its peers.
  if (to_station) {
    const dot11::Address destination = beacon.addr1;
    const dot11::Address source = beacon.addr2;
    station_hear(std::move(beacon), destination, source);
  }
}

// ---- frames

void Air::set_log_capacity(std::size_t entries) {
  log_.set_capacity(entries);
  for (auto& ap : aps_) ap.received.set_capacity(entries);
  for (auto& p : peers_) p.received.set_capacity(entries);
}

void Air::put_on_air(const dot11::Frame& frame) {
  if (!capture_ && log_.capacity() == 0) return;
  std::vector<std::uint8_t> bytes = frame.emit();
  if (capture_) capture_->write(loop_.now(), bytes);
  log_.push_back(AirFrame{loop_.now(), std::move(bytes)});
}

std::optional<std::vector<std::uint8_t>> Air::unseal(const WepKeyList& keys, std::span<const std::uint8_t> body) {
  if (body.size() < core::wep_overhead_bytes) return std::nullopt;
  const std::size_t index = body[3] >> 6;
  const std::vector<std::uint8_t>& key = keys[index];
  if (key.empty()) return std::nullopt;
  core::WepKeySlots slots;
  slots.install(index, key);
  std::vector<std::uint8_t> copy(body.begin(), body.end());
  const auto result = core::wep_decrypt(cipher_cache_, slots, key.size(), copy);
  if (result.status != core::WepDecryptStatus::ok) return std::nullopt;
  const auto first = copy.begin() + core::wep_iv_header_bytes;
  return std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(result.plaintext_bytes));
}

std::vector<std::uint8_t> Air::seal(const std::vector<std::uint8_t>& key, std::uint8_t key_index, std::uint32_t& iv,
                                    std::span<const std::uint8_t> plaintext) {
  ++iv;
  const std::array<std::uint8_t, 3> iv_bytes = {static_cast<std::uint8_t>(iv >> 16), static_cast<std::uint8_t>(iv >> 8),
                                                static_cast<std::uint8_t>(iv)};
  std::vector<std::uint8_t> out(plaintext.size() + core::wep_overhead_bytes);
  out.resize(core::wep_encrypt(cipher_cache_, iv_bytes, core::wep_key_id_byte(key_index), key, plaintext, out));
  return out;
}

void Air::ap_receive(Id id, dot11::Frame frame) {
  AccessPoint& ap = aps_[id];
  const bool encrypted = frame.has(dot11::fc::kWep);
  std::vector<std::uint8_t> body = frame.body;
  if (encrypted) {
    auto plain = ap.config.privacy ? unseal(ap.config.keys, body) : std::nullopt;
    if (!plain) {
      ++counters_.wep_failures;
      return;
    }
    body = std::move(*plain);
  } else if (ap.config.privacy && ap.config.exclude_unencrypted && !is_eapol(body)) {
    ++counters_.refused_unencrypted;
    return;
  }
  // To the distribution system: address 3 is the destination.
  EthernetFrame eth = from_llc_body(frame.addr3, frame.addr2, body);
  ap.received.push_back(ReceivedFrame{eth, encrypted});
  if (eth.destination != ap.host.mac() && !dot11::is_group(eth.destination)) return;
  if (auto reply = ap.host.answer(eth)) {
    after(kAnswerTime, [this, id, reply = std::move(*reply)] { send_from_ap(id, reply); });
  }
}

void Air::peer_receive(Id id, dot11::Frame frame) {
  Peer& p = peers_[id];
  const bool encrypted = frame.has(dot11::fc::kWep);
  std::vector<std::uint8_t> body = frame.body;
  if (encrypted) {
    auto plain = p.config.privacy ? unseal(p.config.keys, body) : std::nullopt;
    if (!plain) {
      ++counters_.wep_failures;
      return;
    }
    body = std::move(*plain);
  } else if (p.config.privacy && !is_eapol(body)) {
    ++counters_.refused_unencrypted;
    return;
  }
  EthernetFrame eth = from_llc_body(frame.addr1, frame.addr2, body);
  p.received.push_back(ReceivedFrame{eth, encrypted});
  if (auto reply = p.host.answer(eth)) {
    after(kAnswerTime, [this, id, reply = std::move(*reply)] { send_from_peer(id, reply); });
  }
}

void Air::send_from_ap(Id id, const EthernetFrame& eth) {
  locked([&] {
    AccessPoint& ap = aps_.at(id);
    if (!ap.in_range) return;
    std::uint16_t control = dot11::fc::kTypeData | dot11::fc::kFromDs;
    std::vector<std::uint8_t> body = llc_body(eth);
    if (ap.config.privacy) {
      control |= dot11::fc::kWep;
      body = seal(ap.config.keys[ap.config.tx_key & 3], ap.config.tx_key & 3, ap.iv, body);
    }
    dot11::Frame frame{control, 0, eth.destination, ap.config.bssid, eth.source,
                       static_cast<std::uint16_t>(ap.sequence++ << 4), std::move(body)};
    put_on_air(frame);
    if (associated_ == id) station_hear(std::move(frame), eth.destination, eth.source);
  });
}

void Air::send_from_peer(Id id, const EthernetFrame& eth) {
  locked([&] {
    Peer& p = peers_.at(id);
    std::uint16_t control = dot11::fc::kTypeData;
    std::vector<std::uint8_t> body = llc_body(eth);
    if (p.config.privacy) {
      control |= dot11::fc::kWep;
      body = seal(p.config.keys[p.config.tx_key & 3], p.config.tx_key & 3, p.iv, body);
    }
    dot11::Frame frame{control, 0, eth.destination, p.config.address, p.config.bssid,
                       static_cast<std::uint16_t>(p.sequence++ << 4), std::move(body)};
    put_on_air(frame);
    if (station_in_ibss_with(p)) station_hear(std::move(frame), eth.destination, eth.source);
  });
}

void Air::hear(const dot11::Frame& frame) {
  locked([&] {
    const bool from_ds = frame.has(dot11::fc::kFromDs);
    put_on_air(frame);
    station_hear(frame, frame.addr1, from_ds ? frame.addr3 : frame.addr2);
  });
}

void Air::station_hear(dot11::Frame frame, const dot11::Address& destination, const dot11::Address& source) {
  if (!station_.port_enabled()) return;
  if (destination != station_config_.address && !dot11::is_group(destination)) return;
  const StationWep wep = read_station_wep();
  std::uint16_t status = 0;
  if (frame.is_data()) {
    if (frame.has(dot11::fc::kWep)) {
      if (!wep.decrypt_in_driver) {
        auto plain = unseal(wep.keys, frame.body);
        if (!plain) {
          ++counters_.wep_failures;
          bump(stat::kRxDiscardsWep);
          return;
        }
        frame.body = std::move(*plain);
        frame.frame_control &= static_cast<std::uint16_t>(~dot11::fc::kWep);
        status = receive_status(frame.body);
      }
    } else {
      if (wep.exclude_unencrypted) {
        ++counters_.refused_unencrypted;
        return;
      }
      status = receive_status(frame.body);
    }
  }
  const bool group = dot11::is_group(destination);
  const std::size_t octets = frame.body.size();
  if (!station_.deliver_frame(receive_buffer(status, frame, destination, source))) {
    ++counters_.lost_no_buffer;
    bump(stat::kRxDiscardsNoBuffer);
    return;
  }
  ++counters_.delivered;
  if (frame.is_data()) {
    bump(group ? stat::kRxMulticastFrames : stat::kRxUnicastFrames);
    bump(group ? stat::kRxMulticastOctets : stat::kRxUnicastOctets, octets);
  }
}

void Air::bump(std::size_t counter, std::size_t amount) {
  auto& c = station_.statistics()[counter];
  c = static_cast<std::uint16_t>(c + amount);
}

}  // namespace sim
