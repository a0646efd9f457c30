#pragma once
// The simulated air around the controllers: the medium, the BSS members on
// it (access points with a host behind each, ad hoc peers) and the stations
// whose firmware lives in it. Access points are joined by association and
// lost again, told to the driver as link status frames; scans are answered
// in both formats; data frames go both ways, sealed with WEP by the
// firmware or by the driver, and opened by the firmware or left for the
// driver. Everything on the air can be captured to a pcap file.
//
// Several stations may share one air: an access point forwards frames
// between the stations associated with it and to its host, and stations in
// one IBSS hear each other directly.
//
// The air sits on the firmware's hooks (transmit, record written, port
// enabled) and answers through its frame and information buffers. Whatever
// the driver writes is untrusted: a malformed frame is counted and dropped.
// Answers go out from the loop a little later, never from inside the
// firmware's own command handling.
//
// A station whose firmware another thread drives too (a USB device, run by
// its bus's thread) comes with a StationLock: the air then reaches the
// firmware only under it, and takes the firmware's hooks, which fire on
// that other thread, over to the loop's thread. Everything of the air's own
// lives on the loop's thread, but for the cell a station names as its port
// comes up, which the other stations' ports look for from either thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/ring/ring_log.h"
#include "sim/air/bss_member.h"
#include "sim/air/ip_host.h"
#include "sim/air/medium.h"
#include "sim/air/pcap_writer.h"
#include "sim/mac/dot11.h"
#include "sim/mac/ethernet.h"
#include "sim/mac/firmware_frames.h"
#include "sim/mac/frame_cipher.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/station_policy.h"

namespace sim {

struct AirCounters {
  std::uint32_t station_frames = 0;     // transmit commands seen
  std::uint32_t malformed = 0;          // descriptor or length that does not hold
  std::uint32_t unaddressed = 0;        // for no one the station can reach
  std::uint32_t refused_unencrypted = 0;
  std::uint32_t wep_failures = 0;       // the receiver could not open it
  std::uint32_t delivered = 0;          // put in a receive buffer of the station
  std::uint32_t lost_no_buffer = 0;
  std::uint32_t link_reports = 0;
  std::uint32_t scan_reports = 0;
};

class Air {
 public:
  using Id = std::size_t;
  using StationId = std::size_t;

  // An air with no station yet.
  explicit Air(platform::Loop& loop);
  // An air with `station` as its station 0. Without a lock the firmware is
  // the loop thread's alone.
  Air(platform::Loop& loop, MacFirmware& station, StationLock lock = {});
  ~Air();
  Air(const Air&) = delete;
  Air& operator=(const Air&) = delete;

  // A station joins the air; remove_station() gives its firmware's hooks
  // back (ids are not reused).
  StationId add_station(MacFirmware& station, StationLock lock = {});
  void remove_station(StationId station);

  Id add_access_point(AccessPointConfig config);
  Id add_peer(AdhocPeerConfig config);
  const AccessPointConfig& access_point(Id ap) const { return members_.at(aps_.at(ap)).access_point_config(); }
  const IpHost& host_of(Id ap) const { return members_.at(aps_.at(ap)).host(); }

  // Moves an access point out of (or back into) the stations' reach.
  void set_in_range(Id ap, bool in_range);
  // The access point drops its stations; they associate again later.
  void deauthenticate(Id ap);
  void set_scan_format(ScanFormat format) { scan_format_ = format; }

  // nullptr stops the capture.
  void capture_to(PcapWriter* writer) { medium_.capture_to(writer); }
  // How many of the latest frames frames(), received_by_ap() and
  // received_by_peer() keep (0 keeps none; the counters stay exact).
  void set_log_capacity(std::size_t entries);

  std::optional<Id> associated_ap(StationId station = 0) const;
  const dot11::Address& station_bssid(StationId station = 0) const { return stations_.at(station)->bssid; }
  const platform::RingLog<AirFrame>& frames() const { return medium_.frames(); }
  const platform::RingLog<ReceivedFrame>& received_by_ap(Id ap) const { return members_.at(aps_.at(ap)).received(); }
  const platform::RingLog<ReceivedFrame>& received_by_peer(Id peer) const {
    return members_.at(peers_.at(peer)).received();
  }
  const AirCounters& counters() const { return counters_; }

  // The host behind `ap` (or a peer) sends `frame` to the stations now.
  void send_from_ap(Id ap, const EthernetFrame& frame) { send_from(aps_.at(ap), frame, std::nullopt); }
  void send_from_peer(Id peer, const EthernetFrame& frame) { send_from(peers_.at(peer), frame, std::nullopt); }
  // A frame heard by a station as it stands, for frames no access point
  // would build (receive path tests).
  void hear(const dot11::Frame& frame, StationId station = 0);

 private:
  // An index into members_ (an access point's or a peer's Id names one).
  using Member = std::size_t;
  // The cell a station's port named as it came up.
  struct Cell {
    StationConfig config;
    dot11::Address bssid{};  // none in an infrastructure network
  };

  // One station on the air: its firmware's policy and what the air keeps of
  // it. Its id is its listener's on the medium.
  struct Station {
    Station(MacFirmware& firmware, FrameCipher& cipher) : policy(firmware, cipher) {}
    MacFirmware& firmware() { return policy.firmware(); }
    StationPolicy policy;
    std::function<void(const TransmittedFrame&)> chained_transmit;
    std::function<void(const WrittenRecord&)> chained_record;
    std::function<void(bool)> chained_port;
    // Written on the loop's thread under cells_mutex_, which other threads
    // read them under.
    StationConfig config;
    dot11::Address bssid{};
    // Named on the station's own thread as its port came up, until the loop
    // takes it over; under cells_mutex_.
    std::optional<Cell> named;
    std::optional<Member> associated;
    std::optional<Member> lost_to_range;
  };

  Station* station(StationId id) { return id < stations_.size() ? stations_[id].get() : nullptr; }
  template <class Config>
  Member add_member(Config config, std::uint32_t first_iv);

  void on_port(StationId s, bool enabled);
  // The cell a station of `c` is in as its port comes up; cells_mutex_ held.
  Cell name_cell(StationId id, const StationConfig& c) const;
  // The BSSID of the cell a station of `c` joins or starts in an ad hoc mode.
  dot11::Address cell_of(StationId id, const StationConfig& c) const;
  void on_record(StationId s, const WrittenRecord& record);
  void on_transmit(StationId s, const TransmittedFrame& frame);

  void try_associate(Station& s);
  void associate(Station& s, Member ap);
  void lose_link(Station& s, std::uint16_t code);
  void report_link(Station& s, std::uint16_t code);
  void report_scan(Station& s);
  void beacon(Member m);

  // A member takes in a frame a station sent it.
  void member_receive(Member m, StationId from, const dot11::Frame& frame);
  // The member sends `eth` to its stations, but for `except`.
  void send_from(Member m, const EthernetFrame& eth, std::optional<StationId> except);
  // Whether the member's frames reach the station: its access point's, or
  // a peer's in its cell.
  bool hears_member(const Station& s, Member m) const;
  bool hears_beacon(const Station& s, Member m) const;
  // Stations of one IBSS hear each other's frames as they went on the air.
  void ibss_relay(StationId from, const dot11::Frame& frame);
  // Whether a frame to `destination` can be for the station, asked before
  // its lock is taken.
  static bool addressed_to(const Station& s, const dot11::Address& destination);
  void station_hear(Station& s, const dot11::Frame& frame, const dot11::Address& destination,
                    const dot11::Address& source);

  Medium medium_;
  FrameCipher cipher_;
  std::vector<std::unique_ptr<Station>> stations_;
  std::vector<BssMember> members_;
  std::vector<Member> aps_;
  std::vector<Member> peers_;
  ScanFormat scan_format_ = ScanFormat::Basic;
  // Guards the stations' cells (config, bssid, named) and the members list,
  // which a station on a thread of its own reads as its port comes up.
  mutable std::mutex cells_mutex_;
  AirCounters counters_;
};

}  // namespace sim
