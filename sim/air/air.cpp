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
// An access point or a cell passing a frame on from one station to another.
constexpr platform::Duration kRelayTime = 100us;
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

Air::Air(platform::Loop& loop) : loop_(loop) {
  search_timer_ = loop_.add_periodic(kSearchPeriod, [this] {
    each_station([this](StationId id, Station& s) { locked(id, [this, &s] { try_associate(s); }); });
  });
}

Air::Air(platform::Loop& loop, MacFirmware& station, StationLock lock) : Air(loop) {
  add_station(station, std::move(lock));
}

Air::~Air() {
  for (StationId id = 0; id < stations_.size(); ++id) remove_station(id);
  loop_.cancel(search_timer_);
  for (platform::TimerId id : timers_) loop_.cancel(id);
}

Air::StationId Air::add_station(MacFirmware& firmware, StationLock lock) {
  const StationId id = stations_.size();
  stations_.push_back(std::make_unique<Station>(firmware, std::move(lock)));
  Station& s = *stations_.back();
  if (s.lock) s.hooks = std::make_unique<platform::ThreadInbox>(loop_);
  locked(id, [this, id, &s] {
    // Keep whatever else listens to the firmware (a test, a trace) informed.
    s.chained_transmit = std::move(s.firmware.on_transmit);
    s.chained_record = std::move(s.firmware.on_record_written);
    s.chained_port = std::move(s.firmware.on_port_enabled);
    // Handled at once on the loop's own thread; from another thread, a copy
    // of the event goes over to it.
    s.firmware.on_transmit = [this, id, &s](const TransmittedFrame& f) {
      if (s.chained_transmit) s.chained_transmit(f);
      if (!s.hooks) return on_transmit(id, f);
      from_other_thread(id, [this, id, f] { on_transmit(id, f); });
    };
    s.firmware.on_record_written = [this, id, &s](const WrittenRecord& r) {
      if (s.chained_record) s.chained_record(r);
      if (!s.hooks) return on_record(id, r);
      from_other_thread(id, [this, id, r] { on_record(id, r); });
    };
    s.firmware.on_port_enabled = [this, id, &s](bool enabled) {
      if (s.chained_port) s.chained_port(enabled);
      if (!s.hooks) return on_port(id, enabled);
      // The firmware names its cell as the port comes up, before the
      // driver's next request can ask for it; the rest follows on the loop.
      if (enabled) {
        const StationConfig c = read_station_config(s);
        if (c.port_type != 1) {
          std::lock_guard cells(cells_mutex_);
          s.firmware.set_record(core::rid::kCurrentBssid, words_of(cell_of(id, c)));
        }
      }
      from_other_thread(id, [this, id, enabled] { on_port(id, enabled); });
    };
  });
  return id;
}

void Air::remove_station(StationId id) {
  Station* s = station(id);
  if (!s) return;
  locked(id, [s] {
    s->firmware.on_transmit = std::move(s->chained_transmit);
    s->firmware.on_record_written = std::move(s->chained_record);
    s->firmware.on_port_enabled = std::move(s->chained_port);
  });
  s->hooks.reset();
  stations_[id].reset();
}

void Air::each_station(const std::function<void(StationId, Station&)>& fn) {
  for (StationId id = 0; id < stations_.size(); ++id) {
    if (stations_[id]) fn(id, *stations_[id]);
  }
}

void Air::locked(StationId id, const std::function<void()>& fn) {
  Station* s = station(id);
  if (!s) return;
  if (!s->lock || s->lock_held) {
    fn();
    return;
  }
  s->lock([&] {
    s->lock_held = true;
    fn();
    s->lock_held = false;
  });
}

void Air::from_other_thread(StationId id, std::function<void()> fn) {
  stations_[id]->hooks->post([this, id, fn = std::move(fn)] { locked(id, fn); });
}

void Air::after(platform::Duration delay, std::function<void()> fn, std::optional<StationId> station) {
  auto timer = std::make_shared<platform::TimerId>(0);
  *timer = loop_.add_timer(delay, [this, timer, station, fn = std::move(fn)] {
    timers_.erase(*timer);
    if (station) {
      locked(*station, fn);
    } else {
      fn();
    }
  });
  timers_.insert(*timer);
}

Air::Id Air::add_access_point(AccessPointConfig config) {
  const Id id = aps_.size();
  IpHost host(config.host_mac, config.host_ip);
  const auto period = kTimeUnit * std::max<std::uint16_t>(config.beacon_interval, 1);
  aps_.push_back(AccessPoint{std::move(config), host, true, 0x00A000u + static_cast<std::uint32_t>(id) * 0x1000u, 0,
                                 platform::RingLog<ReceivedFrame>(log_.capacity())});
  timers_.insert(loop_.add_periodic(period, [this, id] { beacon_ap(id); }));
  return id;
}

Air::Id Air::add_peer(AdhocPeerConfig config) {
  const Id id = peers_.size();
  IpHost host(config.address, config.ip);
  const auto period = kTimeUnit * std::max<std::uint16_t>(config.beacon_interval, 1);
  peers_.push_back(Peer{std::move(config), host, 0x00B000u + static_cast<std::uint32_t>(id) * 0x1000u, 0,
                        platform::RingLog<ReceivedFrame>(log_.capacity())});
  timers_.insert(loop_.add_periodic(period, [this, id] { beacon_peer(id); }));
  return id;
}

// ---- what the station's firmware was told

Air::StationConfig Air::read_station_config(const Station& s) const {
  using namespace core::rid;
  StationConfig c;
  c.port_type = word_of(s.firmware.record(kPortType), 1);
  c.desired_ssid = text_of(s.firmware.record(kDesiredSsid));
  c.own_ssid = text_of(s.firmware.record(kOwnSsid));
  c.channel = word_of(s.firmware.record(kOwnChannel), 11);
  c.address = address_of(s.firmware.record(kStationAddress)).value_or(dot11::Address{});
  c.ibss_bssid = address_of(s.firmware.record(kIbssBssid)).value_or(dot11::Address{});
  c.host_scan = word_of(s.firmware.record(kScanMode)) == kHostScanMode;
  return c;
}

Air::StationWep Air::read_station_wep(const Station& s) const {
  using namespace core::rid;
  StationWep w;
  const std::uint16_t flags = word_of(s.firmware.record(kWepFlags));
  w.on = flags & kWepOn;
  w.exclude_unencrypted = flags & kWepExclude;
  w.encrypt_in_driver = flags & kWepEncryptInDriver;
  w.decrypt_in_driver = flags & kWepDecryptInDriver;
  w.default_key = static_cast<std::uint8_t>(word_of(s.firmware.record(kDefaultKeyIndex)) & 3);
  for (int i = 0; i < 4; ++i) {
    auto words = s.firmware.record(core::rid::wep_key(i));
    if (!words) continue;
    // Three words hold a 5-byte key, seven a 13-byte one.
    const std::size_t length = words->size() <= 3 ? 5 : 13;
    std::vector<std::uint8_t> key = bytes_of(*words);
    key.resize(length, 0);
    w.keys[static_cast<std::size_t>(i)] = std::move(key);
  }
  return w;
}

// ---- firmware hooks

dot11::Address Air::cell_of(StationId id, const StationConfig& c) const {
  // With the host managing the cell, the BSSID it chose.
  if (c.port_type == kPortTypeHostIbss) return c.ibss_bssid;
  // The peers (or other stations) of our SSID on our channel; else a cell
  // of our own.
  for (const Peer& p : peers_) {
    if (p.config.ssid == c.own_ssid && p.config.channel == c.channel) return p.config.bssid;
  }
  dot11::Address bssid = c.address;
  bssid[0] = static_cast<std::uint8_t>((bssid[0] | 0x02) & ~0x01);
  for (StationId other = 0; other < stations_.size(); ++other) {
    const Station* o = stations_[other].get();
    if (!o || other == id || o->config.port_type == 1 || o->bssid == dot11::Address{}) continue;
    if (o->config.own_ssid == c.own_ssid && o->config.channel == c.channel) return o->bssid;
  }
  return bssid;
}

void Air::on_port(StationId id, bool enabled) {
  Station& s = *stations_[id];
  s.associated.reset();
  s.lost_to_range.reset();
  std::lock_guard cells(cells_mutex_);
  s.bssid = {};
  if (!enabled) return;
  s.config = read_station_config(s);
  const StationConfig& c = s.config;
  if (c.port_type == 1) {
    if (!c.host_scan) after(kAssociationTime, [this, id] { try_associate(*stations_[id]); }, id);
    return;
  }
  s.bssid = cell_of(id, c);
  using namespace core::rid;
  s.firmware.set_record(kCurrentBssid, words_of(s.bssid));
  s.firmware.set_record(kPortStatus, {core::port_status::kIbss});
  s.firmware.set_record(kCurrentChannel, {c.channel});
}

void Air::on_record(StationId id, const WrittenRecord& record) {
  if (record.id == core::rid::kScanRequest || record.id == core::rid::kHostScanRequest) {
    after(kScanTime, [this, id] { report_scan(*stations_[id]); }, id);
  }
}

void Air::on_transmit(StationId id, const TransmittedFrame& transmitted) {
  Station& s = *stations_[id];
  ++counters_.station_frames;
  if (!s.firmware.port_enabled()) {
    bump(s, stat::kTxDiscards);
    return;
  }
  const auto t = parse_transmit(transmitted.bytes);
  if (!t || (t->frame_control & dot11::fc::kTypeMask) != dot11::fc::kTypeData) {
    ++counters_.malformed;
    bump(s, stat::kTxDiscards);
    return;
  }
  dot11::Frame frame{t->frame_control, 0, t->addr1, t->addr2, t->addr3,
                     static_cast<std::uint16_t>(s.sequence++ << 4), t->payload};
  if (frame.has(dot11::fc::kWep)) {
    const StationWep wep = read_station_wep(s);
    // Without in-driver encryption the firmware seals what the driver gave it.
    if (!wep.encrypt_in_driver) {
      const std::vector<std::uint8_t>& key = wep.keys[wep.default_key];
      if (key.empty()) {
        ++counters_.malformed;
        bump(s, stat::kTxDiscards);
        return;
      }
      frame.body = seal(key, wep.default_key, s.firmware_iv, t->payload);
    }
  }
  put_on_air(frame);
  // The destination as the 802.11 header names it: the USB adapter's
  // frames leave the descriptor's Ethernet header empty.
  const bool group = dot11::is_group(frame.has(dot11::fc::kToDs) ? frame.addr3 : frame.addr1);
  bump(s, group ? stat::kTxMulticastFrames : stat::kTxUnicastFrames);
  bump(s, group ? stat::kTxMulticastOctets : stat::kTxUnicastOctets, frame.body.size());

  if (s.config.port_type == 1) {
    if (!s.associated || !frame.has(dot11::fc::kToDs) || frame.addr1 != aps_[*s.associated].config.bssid) {
      ++counters_.unaddressed;
      return;
    }
    ap_receive(*s.associated, id, std::move(frame));
    return;
  }
  bool taken = false;
  for (Id p = 0; p < peers_.size(); ++p) {
    if (!station_in_ibss_with(s, peers_[p])) continue;
    if (frame.addr1 == peers_[p].config.address || dot11::is_group(frame.addr1)) {
      peer_receive(p, frame);
      taken = true;
    }
  }
  for (StationId other = 0; other < stations_.size(); ++other) {
    const Station* o = stations_[other].get();
    if (!o || other == id || o->config.port_type == 1 || o->bssid != s.bssid) continue;
    if (frame.addr1 == o->config.address || dot11::is_group(frame.addr1)) taken = true;
  }
  if (taken) ibss_relay(id, frame);
  if (!taken) ++counters_.unaddressed;
}

// ---- association

void Air::try_associate(Station& s) {
  if (!s.firmware.port_enabled()) {
    s.associated.reset();
    return;
  }
  if (s.associated || s.config.port_type != 1 || s.config.host_scan) return;
  const StationWep wep = read_station_wep(s);
  std::optional<Id> best;
  for (Id i = 0; i < aps_.size(); ++i) {
    const AccessPoint& ap = aps_[i];
    if (!ap.in_range || ap.config.privacy != wep.on) continue;
    if (!s.config.desired_ssid.empty() && ap.config.ssid != s.config.desired_ssid) continue;
    if (!best || ap.config.signal > aps_[*best].config.signal) best = i;
  }
  if (best) associate(s, *best);
}

void Air::associate(Station& s, Id id) {
  AccessPoint& ap = aps_[id];
  const dot11::Address& me = s.config.address;
  const dot11::Address& bssid = ap.config.bssid;
  using namespace dot11;
  const std::uint16_t capability = static_cast<std::uint16_t>(cap::kEss | (ap.config.privacy ? cap::kPrivacy : 0));
  put_on_air(Frame{fc::kAuthentication, 0, bssid, me, bssid, 0, authentication_body(1, 0)});
  put_on_air(Frame{fc::kAuthentication, 0, me, bssid, bssid, 0, authentication_body(2, 0)});
  put_on_air(Frame{fc::kAssocRequest, 0, bssid, me, bssid, 0,
                   association_request_body(capability, ap.config.ssid, ap.config.rates)});
  put_on_air(Frame{fc::kAssocResponse, 0, me, bssid, bssid, 0,
                   association_response_body(capability, 0, 1, ap.config.rates)});

  const bool back_in_range = s.lost_to_range == id;
  s.associated = id;
  s.lost_to_range.reset();
  {
    std::lock_guard cells(cells_mutex_);
    s.bssid = bssid;
  }
  using namespace core::rid;
  s.firmware.set_record(kCurrentBssid, words_of(bssid));
  s.firmware.set_record(kPortStatus, {core::port_status::kAssociated});
  s.firmware.set_record(kCurrentChannel, {ap.config.channel});
  s.firmware.set_record(kLinkQuality, {ap.config.signal, ap.config.signal});
  s.firmware.set_record(kSignalLevel, {ap.config.noise, ap.config.signal});
  report_link(s, back_in_range ? core::link_code::kInRange : core::link_code::kConnected);
}

void Air::lose_link(Station& s, std::uint16_t code) {
  s.associated.reset();
  s.firmware.set_record(core::rid::kPortStatus, {core::port_status::kSearching});
  report_link(s, code);
}

void Air::report_link(Station& s, std::uint16_t code) {
  const std::uint16_t words[] = {code};
  if (s.firmware.deliver_information(core::info::kLinkStatus, words)) ++counters_.link_reports;
}

void Air::set_in_range(Id id, bool in_range) {
  aps_.at(id).in_range = in_range;
  each_station([&](StationId sid, Station& s) {
    locked(sid, [&] {
      if (!in_range && s.associated == id) {
        lose_link(s, core::link_code::kOutOfRange);
        s.lost_to_range = id;
      } else if (in_range) {
        after(kAssociationTime, [this, sid] { try_associate(*stations_[sid]); }, sid);
      }
    });
  });
}

void Air::deauthenticate(Id id) {
  const AccessPoint& ap = aps_.at(id);
  each_station([&](StationId sid, Station& s) {
    locked(sid, [&] {
      if (s.associated != id) return;
      put_on_air(dot11::Frame{dot11::fc::kDeauthentication, 0, s.config.address, ap.config.bssid, ap.config.bssid, 0,
                              dot11::reason_body(1)});
      lose_link(s, core::link_code::kDisconnected);
    });
  });
}

void Air::report_scan(Station& s) {
  if (!s.firmware.port_enabled()) return;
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
  if (s.firmware.deliver_information(type, words)) ++counters_.scan_reports;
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

bool Air::station_in_ibss_with(const Station& s, const Peer& peer) const {
  if (!s.firmware.port_enabled() || s.config.port_type == 1) return false;
  if (peer.config.channel != s.config.channel && s.config.port_type != kPortTypeHostIbss) return false;
  return peer.config.bssid == s.bssid;
}

void Air::beacon_peer(Id id) {
  const Peer& p = peers_[id];
  // A cell the host runs needs the beacons to see its peers.
  const auto hears = [&p](const Station& s) {
    return s.firmware.port_enabled() && word_of(s.firmware.record(core::rid::kPortType), 1) == kPortTypeHostIbss &&
           p.config.bssid == s.bssid;
  };
  std::vector<StationId> listeners;
  each_station([&](StationId sid, Station& s) {
    locked(sid, [&] {
      if (hears(s)) listeners.push_back(sid);
    });
  });
  if (listeners.empty() && !capture_) return;
  const auto capability = static_cast<std::uint16_t>(dot11::cap::kIbss | (p.config.privacy ? dot11::cap::kPrivacy : 0) |
                                                     (p.config.short_preamble ? dot11::cap::kShortPreamble : 0));
  dot11::BeaconInfo info{p.config.ssid, p.config.channel, p.config.beacon_interval, capability, p.config.rates,
                         static_cast<std::uint64_t>(loop_.now().count())};
  const dot11::Frame beacon{dot11::fc::kBeacon, 0, dot11::kBroadcast, p.config.address, p.config.bssid, 0,
                            dot11::beacon_body(info)};
  put_on_air(beacon);
  for (StationId sid : listeners) {
    locked(sid, [&] {
      Station& s = *stations_[sid];
      if (hears(s)) station_hear(s, beacon, beacon.addr1, beacon.addr2);
    });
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

void Air::ap_receive(Id id, StationId from, dot11::Frame frame) {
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
  const bool group = dot11::is_group(eth.destination);
  // Out again to the stations of this access point: a group frame to all
  // but its sender, a unicast one to the station it names. The relay goes
  // out from the loop, apart from the sender's transmit.
  bool relay = false;
  for (StationId sid = 0; sid < stations_.size(); ++sid) {
    const Station* s = stations_[sid].get();
    if (s && sid != from && s->associated == id && (group || s->config.address == eth.destination)) relay = true;
  }
  if (relay) {
    after(kRelayTime, [this, id, from, eth, group] { ap_send(id, eth, group ? std::optional(from) : std::nullopt); });
  }
  if (eth.destination != ap.host.mac() && !group) return;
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

void Air::send_from_ap(Id id, const EthernetFrame& eth) { ap_send(id, eth, std::nullopt); }

void Air::ap_send(Id id, const EthernetFrame& eth, std::optional<StationId> except) {
  AccessPoint& ap = aps_.at(id);
  if (!ap.in_range) return;
  std::uint16_t control = dot11::fc::kTypeData | dot11::fc::kFromDs;
  std::vector<std::uint8_t> body = llc_body(eth);
  if (ap.config.privacy) {
    control |= dot11::fc::kWep;
    body = seal(ap.config.keys[ap.config.tx_key & 3], ap.config.tx_key & 3, ap.iv, body);
  }
  const dot11::Frame frame{control, 0, eth.destination, ap.config.bssid, eth.source,
                           static_cast<std::uint16_t>(ap.sequence++ << 4), std::move(body)};
  put_on_air(frame);
  each_station([&](StationId sid, Station& s) {
    if (sid == except) return;
    locked(sid, [&] {
      if (s.associated == id) station_hear(s, frame, eth.destination, eth.source);
    });
  });
}

void Air::send_from_peer(Id id, const EthernetFrame& eth) {
  Peer& p = peers_.at(id);
  std::uint16_t control = dot11::fc::kTypeData;
  std::vector<std::uint8_t> body = llc_body(eth);
  if (p.config.privacy) {
    control |= dot11::fc::kWep;
    body = seal(p.config.keys[p.config.tx_key & 3], p.config.tx_key & 3, p.iv, body);
  }
  const dot11::Frame frame{control, 0, eth.destination, p.config.address, p.config.bssid,
                           static_cast<std::uint16_t>(p.sequence++ << 4), std::move(body)};
  put_on_air(frame);
  each_station([&](StationId sid, Station& s) {
    locked(sid, [&] {
      if (station_in_ibss_with(s, p)) station_hear(s, frame, eth.destination, eth.source);
    });
  });
}

void Air::ibss_relay(StationId from, const dot11::Frame& frame) {
  after(kRelayTime, [this, from, frame] {
    const dot11::Address bssid = stations_[from] ? stations_[from]->bssid : frame.addr3;
    each_station([&](StationId sid, Station& s) {
      if (sid == from) return;
      locked(sid, [&] {
        if (s.firmware.port_enabled() && s.config.port_type != 1 && s.bssid == bssid) {
          station_hear(s, frame, frame.addr1, frame.addr2);
        }
      });
    });
  });
}

void Air::hear(const dot11::Frame& frame, StationId id) {
  locked(id, [&] {
    const bool from_ds = frame.has(dot11::fc::kFromDs);
    put_on_air(frame);
    station_hear(*stations_.at(id), frame, frame.addr1, from_ds ? frame.addr3 : frame.addr2);
  });
}

void Air::station_hear(Station& s, dot11::Frame frame, const dot11::Address& destination,
                       const dot11::Address& source) {
  if (!s.firmware.port_enabled()) return;
  if (destination != s.config.address && !dot11::is_group(destination)) return;
  const StationWep wep = read_station_wep(s);
  std::uint16_t status = 0;
  if (frame.is_data()) {
    if (frame.has(dot11::fc::kWep)) {
      if (!wep.decrypt_in_driver) {
        auto plain = unseal(wep.keys, frame.body);
        if (!plain) {
          ++counters_.wep_failures;
          bump(s, stat::kRxDiscardsWep);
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
  if (!s.firmware.deliver_frame(receive_buffer(status, frame, destination, source))) {
    ++counters_.lost_no_buffer;
    bump(s, stat::kRxDiscardsNoBuffer);
    return;
  }
  ++counters_.delivered;
  if (frame.is_data()) {
    bump(s, group ? stat::kRxMulticastFrames : stat::kRxUnicastFrames);
    bump(s, group ? stat::kRxMulticastOctets : stat::kRxUnicastOctets, octets);
  }
}

void Air::bump(Station& s, std::size_t counter, std::size_t amount) {
  auto& c = s.firmware.statistics()[counter];
  c = static_cast<std::uint16_t>(c + amount);
}

}  // namespace sim
