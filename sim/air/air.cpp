/*
 * Keeps the simulated air between station firmware, access points and ad hoc peers, with all
 * timing run through the medium's loop. Each station's firmware hooks are swapped for lambdas that
 * first call the hooks found there, then hand the event to on_transmit, on_record or on_port,
 * posting it to the loop when the station runs on a thread of its own. Members (access points and
 * peers) share one members_ list; aps_ and peers_ map their public Ids onto it. A station's port
 * coming up names its cell, then association, scans, beacons and relays are scheduled as timed
 * loop tasks. Frames are routed by association or by cell BSSID, and every outcome lands in
 * counters_.
 */
#include "sim/air/air.h"

#include <algorithm>

#include "drivers/core/hw/mac_defs.h"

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

}  // namespace

// Once each search period, every station the medium delivers to gets another association attempt,
// so a station that found no access point keeps trying.
Air::Air(platform::Loop& loop) : medium_(loop) {
  medium_.every(kSearchPeriod, [this] {
    medium_.deliver(std::nullopt, [this](StationId id) { try_associate(*stations_[id]); });
  });
}

Air::Air(platform::Loop& loop, MacFirmware& station, StationLock lock) : Air(loop) {
  add_station(station, std::move(lock));
}

// remove_station skips ids already removed, so stations removed earlier need no tracking here.
Air::~Air() {
  for (StationId id = 0; id < stations_.size(); ++id) remove_station(id);
}

// The station's id is the listener id the medium hands out, and it doubles as its index in
// stations_.
Air::StationId Air::add_station(MacFirmware& firmware, StationLock lock) {
  const StationId id = medium_.add_listener(std::move(lock));
  {
    // Held because a station on another thread reads stations_ in cell_of as its port comes up.
    std::lock_guard cells(cells_mutex_);
    stations_.resize(id + 1);
    stations_[id] = std::make_unique<Station>(firmware, cipher_);
  }
  Station& s = *stations_[id];
  // Hooks are swapped under the station's lock, since another thread may drive the same firmware.
  medium_.locked(id, [this, id, &s] {
    MacFirmware& fw = s.firmware();
    // Keep whatever else listens to the firmware (a test, a trace) informed.
    s.chained_transmit = std::move(fw.on_transmit);
    s.chained_record = std::move(fw.on_record_written);
    s.chained_port = std::move(fw.on_port_enabled);
    // Handled at once on the loop's own thread; from another thread, a copy
    // of the event goes over to it.
    const bool own_thread = medium_.on_own_thread(id);
    fw.on_transmit = [this, id, &s, own_thread](const TransmittedFrame& f) {
      if (s.chained_transmit) s.chained_transmit(f);
      if (!own_thread) return on_transmit(id, f);
      medium_.from_own_thread(id, [this, id, f] { on_transmit(id, f); });
    };
    fw.on_record_written = [this, id, &s, own_thread](const WrittenRecord& r) {
      if (s.chained_record) s.chained_record(r);
      if (!own_thread) return on_record(id, r);
      medium_.from_own_thread(id, [this, id, r] { on_record(id, r); });
    };
    fw.on_port_enabled = [this, id, &s, own_thread](bool enabled) {
      if (s.chained_port) s.chained_port(enabled);
      if (!own_thread) return on_port(id, enabled);
      // The firmware names its cell as the port comes up, before the
      // driver's next request can ask for it, and from then on the other
      // stations find that cell, whichever thread their port comes up on;
      // the rest follows on the loop.
      {
        std::lock_guard cells(cells_mutex_);
        s.named.reset();
        if (enabled) {
          s.named = name_cell(id, read_station_config(s.firmware()));
          // An ad hoc station's policy learns its BSSID at once, on the station's own thread,
          // instead of waiting for on_port on the loop.
          if (!s.named->config.infrastructure()) s.policy.name_cell(s.named->bssid);
        }
      }
      medium_.from_own_thread(id, [this, id, enabled] { on_port(id, enabled); });
    };
  });
  return id;
}

// The hooks go back first, under the station's lock, so no hook can fire into a Station that is
// about to be freed; the listener is removed before the slot is reset.
void Air::remove_station(StationId id) {
  Station* s = station(id);
  if (!s) return;
  medium_.locked(id, [s] {
    MacFirmware& fw = s->firmware();
    fw.on_transmit = std::move(s->chained_transmit);
    fw.on_record_written = std::move(s->chained_record);
    fw.on_port_enabled = std::move(s->chained_port);
  });
  medium_.remove_listener(id);
  std::lock_guard cells(cells_mutex_);
  stations_[id].reset();
}

template <class Config>
Air::Member Air::add_member(Config config, std::uint32_t first_iv) {
  // Beacon interval 100 gives 1024us * 100 = 102.4 ms between beacons; an interval of 0 is taken
  // as 1, giving 1024us.
  const auto period = kTimeUnit * std::max<std::uint16_t>(config.beacon_interval, 1);
  Member m = 0;
  {
    std::lock_guard cells(cells_mutex_);
    // The member index is the list size before the push, and add_radio is called once per member
    // as it is added.
    m = members_.size();
    members_.emplace_back(std::move(config), first_iv, medium_.log_capacity());
  }
  medium_.add_radio();
  medium_.every(period, [this, m] { beacon(m); });
  return m;
}

Air::Id Air::add_access_point(AccessPointConfig config) {
  const Id id = aps_.size();
  // Access point 2 starts at 0x00A000 + 2 * 0x1000 = 0x00C000. The returned Id indexes aps_, not
  // members_: if a peer came first, access point 0 is member 1.
  aps_.push_back(add_member(std::move(config), 0x00A000u + static_cast<std::uint32_t>(id) * 0x1000u));
  return id;
}

Air::Id Air::add_peer(AdhocPeerConfig config) {
  const Id id = peers_.size();
  peers_.push_back(add_member(std::move(config), 0x00B000u + static_cast<std::uint32_t>(id) * 0x1000u));
  return id;
}

std::optional<Air::Id> Air::associated_ap(StationId station) const {
  const auto& associated = stations_.at(station)->associated;
  if (!associated) return std::nullopt;
  // The member index goes back to a public Id by its position in aps_.
  return static_cast<Id>(std::find(aps_.begin(), aps_.end(), *associated) - aps_.begin());
}

// ---- firmware hooks

Air::Cell Air::name_cell(StationId id, const StationConfig& c) const {
  // In an infrastructure network the cell has no BSSID of its own until association sets one.
  return Cell{c, c.infrastructure() ? dot11::Address{} : cell_of(id, c)};
}

// Looks in order: the BSSID the host chose, a peer with the same SSID and channel, another ad hoc
// station with the same SSID and channel, and last a BSSID made from the station's own address.
dot11::Address Air::cell_of(StationId id, const StationConfig& c) const {
  // With the host managing the cell, the BSSID it chose.
  if (c.host_ibss()) return c.ibss_bssid;
  // The peers (or other stations) of our SSID on our channel; else a cell
  // of our own.
  for (const BssMember& m : members_) {
    const BssSettings& p = m.settings();
    if (p.type == BssType::Independent && p.ssid == c.own_ssid && p.channel == c.channel) return p.bssid;
  }
  for (StationId other = 0; other < stations_.size(); ++other) {
    const Station* o = stations_[other].get();
    if (!o || other == id) continue;
    // A cell named on another thread counts before the loop has heard of it.
    const StationConfig& oc = o->named ? o->named->config : o->config;
    const dot11::Address& bssid = o->named ? o->named->bssid : o->bssid;
    // Stations with no BSSID yet are skipped, so two stations coming up together can each start
    // cells of their own.
    if (oc.infrastructure() || bssid == dot11::Address{}) continue;
    if (oc.own_ssid == c.own_ssid && oc.channel == c.channel) return bssid;
  }
  dot11::Address own = c.address;
  // Sets the locally administered bit and clears the group bit of the first byte: 0x00 becomes
  // 0x02, and 0x03 also becomes 0x02.
  own[0] = static_cast<std::uint8_t>((own[0] | 0x02) & ~0x01);
  return own;
}

// Any port change drops the association and the remembered out-of-range access point, so a later
// association reports kConnected.
void Air::on_port(StationId id, bool enabled) {
  Station& s = *stations_[id];
  s.associated.reset();
  s.lost_to_range.reset();
  // Taken before bssid is written, since other threads read it in cell_of.
  std::lock_guard cells(cells_mutex_);
  s.bssid = {};
  if (!enabled) return;
  // The cell the port named on its own thread stands: the driver may have
  // read it already.
  const Cell cell = s.named ? std::move(*s.named) : name_cell(id, read_station_config(s.firmware()));
  s.named.reset();
  s.config = cell.config;
  const StationConfig& c = s.config;
  if (c.infrastructure()) {
    // With host_scan set, the host picks the network and no automatic association is scheduled.
    if (!c.host_scan) medium_.after(kAssociationTime, [this, id] { try_associate(*stations_[id]); }, id);
    return;
  }
  s.bssid = cell.bssid;
  s.policy.joined_ibss(s.bssid, c.channel);
}

void Air::on_record(StationId id, const WrittenRecord& record) {
  // Only the two scan request records are acted on; a report follows the scan time later, other
  // records are ignored.
  if (record.id == core::rid::kScanRequest || record.id == core::rid::kHostScanRequest) {
    medium_.after(kScanTime, [this, id] { report_scan(*stations_[id]); }, id);
  }
}

void Air::on_transmit(StationId id, const TransmittedFrame& transmitted) {
  Station& s = *stations_[id];
  ++counters_.station_frames;
  // The policy checks the driver's descriptor; a frame from a station whose port is down is
  // dropped without counting.
  StationPolicy::Transmitted sent = s.policy.transmit(transmitted);
  if (sent.result == StationPolicy::Transmit::PortDown) return;
  if (sent.result == StationPolicy::Transmit::Malformed) {
    ++counters_.malformed;
    return;
  }
  const dot11::Frame& frame = sent.frame;
  // Put on the air before routing, so even unaddressed frames are captured and logged.
  medium_.put_on_air(frame);

  if (s.config.infrastructure()) {
    // An associated station's frame counts only if it has ToDS set and is addressed to its access
    // point's BSSID.
    if (!s.associated || !frame.has(dot11::fc::kToDs) || frame.addr1 != members_[*s.associated].bssid()) {
      ++counters_.unaddressed;
      return;
    }
    member_receive(*s.associated, id, frame);
    return;
  }
  // In ad hoc mode, a frame is taken if a peer in the cell or another station with the same BSSID
  // is addressed, or it is a group frame. Other stations get it only later, through ibss_relay.
  bool taken = false;
  for (Member p = 0; p < members_.size(); ++p) {
    if (members_[p].type() != BssType::Independent || !hears_member(s, p)) continue;
    if (frame.addr1 == members_[p].settings().address || dot11::is_group(frame.addr1)) {
      member_receive(p, id, frame);
      taken = true;
    }
  }
  for (StationId other = 0; other < stations_.size(); ++other) {
    const Station* o = stations_[other].get();
    if (!o || other == id || o->config.infrastructure() || o->bssid != s.bssid) continue;
    if (frame.addr1 == o->config.address || dot11::is_group(frame.addr1)) taken = true;
  }
  if (taken) {
    ibss_relay(id, frame);
  } else {
    ++counters_.unaddressed;
  }
}

// ---- association

void Air::try_associate(Station& s) {
  // A disabled port also clears any stale association.
  if (!s.firmware().port_enabled()) {
    s.associated.reset();
    return;
  }
  if (s.associated || !s.config.infrastructure() || s.config.host_scan) return;
  const StationWep wep = read_station_wep(s.firmware());
  std::optional<Member> best;
  for (Member m : aps_) {
    const BssSettings& ap = members_[m].settings();
    // An access point's privacy must match the station's WEP being on; an empty desired SSID
    // accepts any SSID.
    if (!medium_.in_range(m) || ap.privacy != wep.on) continue;
    if (!s.config.desired_ssid.empty() && ap.ssid != s.config.desired_ssid) continue;
    // Strictly greater keeps the earlier access point on a tie: signals 40, 55, 55 pick the
    // second.
    if (!best || ap.signal > members_[*best].settings().signal) best = m;
  }
  if (best) associate(s, *best);
}

void Air::associate(Station& s, Member m) {
  const BssMember& ap = members_[m];
  // The association exchange frames only go on the air for capture and logs.
  for (const dot11::Frame& f : ap.association_exchange(s.config.address)) medium_.put_on_air(f);
  // Rejoining the access point it lost to range reports kInRange instead of kConnected.
  const bool back_in_range = s.lost_to_range == m;
  s.associated = m;
  s.lost_to_range.reset();
  {
    // bssid is read under this mutex by stations on other threads.
    std::lock_guard cells(cells_mutex_);
    s.bssid = ap.bssid();
  }
  const BssSettings& a = ap.settings();
  s.policy.associated(a.bssid, a.channel, a.signal, a.noise);
  report_link(s, back_in_range ? core::link_code::kInRange : core::link_code::kConnected);
}

void Air::lose_link(Station& s, std::uint16_t code) {
  s.associated.reset();
  s.policy.searching();
  report_link(s, code);
}

void Air::report_link(Station& s, std::uint16_t code) {
  // Counted only when the policy says it actually reported.
  if (s.policy.report_link(code)) ++counters_.link_reports;
}

void Air::set_in_range(Id id, bool in_range) {
  const Member m = aps_.at(id);
  medium_.set_in_range(m, in_range);
  // Going out of range, associated stations lose the link and remember the access point; coming
  // back, every station retries after the association time, and try_associate returns at once for
  // those still associated.
  medium_.deliver(std::nullopt, [&](StationId sid) {
    Station& s = *stations_[sid];
    if (!in_range && s.associated == m) {
      lose_link(s, core::link_code::kOutOfRange);
      s.lost_to_range = m;
    } else if (in_range) {
      medium_.after(kAssociationTime, [this, sid] { try_associate(*stations_[sid]); }, sid);
    }
  });
}

void Air::deauthenticate(Id id) {
  const Member m = aps_.at(id);
  medium_.deliver(std::nullopt, [&](StationId sid) {
    Station& s = *stations_[sid];
    // lost_to_range stays unset here, since associate cleared it, so the next association reports
    // kConnected.
    if (s.associated != m) return;
    medium_.put_on_air(members_[m].deauthentication(s.config.address));
    lose_link(s, core::link_code::kDisconnected);
  });
}

void Air::report_scan(Station& s) {
  if (!s.firmware().port_enabled()) return;
  // Access points first, then the ad hoc cells.
  std::vector<ScanEntry> entries;
  // Two passes put access points before ad hoc cells, in member order within each pass;
  // out-of-range members are left out.
  for (const auto type : {BssType::Infrastructure, BssType::Independent}) {
    for (Member m = 0; m < members_.size(); ++m) {
      if (members_[m].type() == type && medium_.in_range(m)) entries.push_back(members_[m].scan_entry());
    }
  }
  if (s.policy.report_scan(scan_format_, entries)) ++counters_.scan_reports;
}

// ---- beacons

bool Air::hears_beacon(const Station& s, Member m) const {
  // Only a cell the host runs needs beacons, to see its peers; the firmware
  // keeps an access point's to itself.
  return members_[m].type() == BssType::Independent && s.policy.hears_beacons() && members_[m].bssid() == s.bssid;
}

// Only ad hoc members collect listeners; an access point's beacon is built only when the medium is
// capturing.
void Air::beacon(Member m) {
  if (!medium_.in_range(m)) return;
  std::vector<StationId> listeners;
  if (members_[m].type() == BssType::Independent) {
    medium_.deliver(std::nullopt, [&](StationId sid) {
      if (hears_beacon(*stations_[sid], m)) listeners.push_back(sid);
    });
  }
  if (listeners.empty() && !medium_.capturing()) return;
  // The timestamp is taken from the loop's current time count.
  const dot11::Frame frame = members_[m].beacon(static_cast<std::uint64_t>(medium_.now().count()));
  medium_.put_on_air(frame);
  for (StationId sid : listeners) {
    medium_.locked(sid, [&] {
      Station& s = *stations_[sid];
      // Checked again under the station's lock, as its port may have changed on its own thread
      // since listeners were collected.
      if (hears_beacon(s, m)) station_hear(s, frame, frame.addr1, frame.addr2);
    });
  }
}

// ---- frames

void Air::set_log_capacity(std::size_t entries) {
  // Members added later take the medium's capacity when they are created.
  medium_.set_log_capacity(entries);
  for (BssMember& m : members_) m.set_log_capacity(entries);
}

bool Air::hears_member(const Station& s, Member m) const {
  const BssSettings& member = members_[m].settings();
  // An access point reaches only its associated stations; a peer needs an enabled ad hoc port, the
  // same BSSID and, unless the host runs the cell, the same channel.
  if (member.type == BssType::Infrastructure) return s.associated == m;
  if (!s.policy.firmware().port_enabled() || s.config.infrastructure()) return false;
  if (member.channel != s.config.channel && !s.config.host_ibss()) return false;
  return member.bssid == s.bssid;
}

void Air::member_receive(Member m, StationId from, const dot11::Frame& frame) {
  // A WEP failure or an unencrypted frame the member refuses is counted and goes no further.
  BssMember::Taken taken = members_[m].receive(frame, cipher_);
  if (taken.refusal == BssMember::Refusal::WepFailure) {
    ++counters_.wep_failures;
    return;
  }
  if (taken.refusal == BssMember::Refusal::Unencrypted) {
    ++counters_.refused_unencrypted;
    return;
  }
  const EthernetFrame& eth = taken.frame;
  const bool group = dot11::is_group(eth.destination);
  // Out again to the member's other stations; the relay goes out from the
  // loop, apart from the sender's transmit.
  bool relay = false;
  // A relay is scheduled only if the member asks for one and another station associated with it is
  // addressed, or the frame goes to a group.
  for (StationId sid = 0; taken.relay && sid < stations_.size(); ++sid) {
    const Station* s = stations_[sid].get();
    if (s && sid != from && s->associated == m && (group || s->config.address == eth.destination)) relay = true;
  }
  if (relay) {
    medium_.after(kRelayTime, [this, m, from, group, eth = std::move(taken.frame)] {
      // A group frame is sent back out to every station except its sender.
      send_from(m, eth, group ? std::optional(from) : std::nullopt);
    });
  }
  if (taken.reply) {
    // The member's reply goes out after the answer time, to every station that hears the member.
    medium_.after(kAnswerTime, [this, m, reply = std::move(*taken.reply)] { send_from(m, reply, std::nullopt); });
  }
}

void Air::send_from(Member m, const EthernetFrame& eth, std::optional<StationId> except) {
  // A member out of range sends nothing.
  if (!medium_.in_range(m)) return;
  const dot11::Frame frame = members_[m].frame_for(eth, cipher_);
  medium_.send(
      frame, except,
      [&](StationId sid) {
        Station& s = *stations_[sid];
        if (hears_member(s, m)) station_hear(s, frame, eth.destination, eth.source);
      },
      [&](StationId sid) { return addressed_to(*stations_[sid], eth.destination); });
}

void Air::ibss_relay(StationId from, const dot11::Frame& frame) {
  medium_.after(kRelayTime, [this, from, frame] {
    // The sender's current BSSID is used; if the sender was removed meanwhile, the frame's addr3
    // stands in for it.
    const dot11::Address bssid = stations_[from] ? stations_[from]->bssid : frame.addr3;
    medium_.deliver(
        from,
        [&](StationId sid) {
          Station& s = *stations_[sid];
          // Only enabled ad hoc ports in the same cell hear the frame; the sender is passed as the
          // station to skip.
          if (s.firmware().port_enabled() && !s.config.infrastructure() && s.bssid == bssid) {
            station_hear(s, frame, frame.addr1, frame.addr2);
          }
        },
        [&](StationId sid) { return addressed_to(*stations_[sid], frame.addr1); });
  });
}

void Air::hear(const dot11::Frame& frame, StationId id) {
  medium_.locked(id, [&] {
    const bool from_ds = frame.has(dot11::fc::kFromDs);
    medium_.put_on_air(frame);
    // A FromDS frame carries its source in addr3, others in addr2.
    station_hear(*stations_.at(id), frame, frame.addr1, from_ds ? frame.addr3 : frame.addr2);
  });
}

bool Air::addressed_to(const Station& s, const dot11::Address& destination) {
  // The station's receive filter, as far as the loop knows it: its own
  // address as its port came up, or a group.
  return dot11::is_group(destination) || destination == s.config.address;
}

void Air::station_hear(Station& s, const dot11::Frame& frame, const dot11::Address& destination,
                       const dot11::Address& source) {
  // Each receive outcome has a counter of its own; Ignored counts nothing.
  switch (s.policy.receive(frame, s.config.address, destination, source)) {
    case StationPolicy::Receive::Delivered: ++counters_.delivered; break;
    case StationPolicy::Receive::WepFailure: ++counters_.wep_failures; break;
    case StationPolicy::Receive::RefusedUnencrypted: ++counters_.refused_unencrypted; break;
    case StationPolicy::Receive::NoBuffer: ++counters_.lost_no_buffer; break;
    case StationPolicy::Receive::Ignored: break;
  }
}

}  // namespace sim
