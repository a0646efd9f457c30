#pragma once
// The radio medium around simulated controllers: access points and ad hoc
// peers with their SSID, channel, WEP keys and signal; beacons; association
// and its loss, told to the driver as link status frames; scan results in
// both formats; statistics; data frames both ways, sealed with WEP by the
// firmware or by the driver, and opened by the firmware or left for the
// driver. Each access point has a host behind it that answers ARP and ping,
// so traffic goes both ways. Everything on the air can be captured to a pcap
// file.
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
// lives on the loop's thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drivers/core/wep/rc4_schedule_cache.h"
#include "platform/loop/loop.h"
#include "platform/loop/thread_inbox.h"
#include "platform/ring/ring_log.h"
#include "sim/air/dot11.h"
#include "sim/air/ethernet.h"
#include "sim/air/firmware_frames.h"
#include "sim/air/ip_host.h"
#include "sim/air/pcap_writer.h"
#include "sim/mac/mac_firmware.h"

namespace sim {

// Keys of 5 or 13 bytes; an empty key is not installed.
using WepKeyList = std::array<std::vector<std::uint8_t>, 4>;

struct AccessPointConfig {
  std::string ssid = "KORALNET";
  dot11::Address bssid = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  std::uint8_t channel = 6;
  bool privacy = false;
  WepKeyList keys;
  std::uint8_t tx_key = 0;
  // Refuse unencrypted frames other than EAPOL while privacy is on.
  bool exclude_unencrypted = true;
  std::uint16_t signal = 60;  // 0-100
  std::uint16_t noise = 10;
  std::uint16_t beacon_interval = 100;  // time units of 1024 µs
  std::vector<std::uint8_t> rates = {0x82, 0x84, 0x8B, 0x96};
  // The host behind the access point.
  dot11::Address host_mac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0xFE};
  Ipv4Address host_ip = {192, 0, 2, 1};
};

struct AdhocPeerConfig {
  dot11::Address address = {0x02, 0x00, 0x5E, 0x20, 0x00, 0x01};
  std::string ssid = "KORALADHOC";
  std::uint8_t channel = 3;
  dot11::Address bssid = {0x02, 0x00, 0x5E, 0x20, 0x00, 0x00};
  bool privacy = false;
  WepKeyList keys;
  std::uint8_t tx_key = 0;
  std::uint16_t signal = 45;
  std::uint16_t noise = 10;
  std::uint16_t beacon_interval = 100;
  std::uint16_t atim_window = 0;
  bool short_preamble = false;
  std::vector<std::uint8_t> rates = {0x82, 0x84, 0x0B, 0x16};
  Ipv4Address ip = {192, 0, 2, 20};
};

// Statistics counters the firmware keeps (indices into its 32 counters).
namespace stat {
inline constexpr std::size_t kTxUnicastFrames = 0;
inline constexpr std::size_t kTxMulticastFrames = 1;
inline constexpr std::size_t kTxUnicastOctets = 3;
inline constexpr std::size_t kTxMulticastOctets = 4;
inline constexpr std::size_t kTxDiscards = 9;
inline constexpr std::size_t kRxUnicastFrames = 10;
inline constexpr std::size_t kRxMulticastFrames = 11;
inline constexpr std::size_t kRxUnicastOctets = 13;
inline constexpr std::size_t kRxMulticastOctets = 14;
inline constexpr std::size_t kRxDiscardsNoBuffer = 16;
inline constexpr std::size_t kRxDiscardsWep = 18;
}  // namespace stat

struct AirFrame {
  platform::TimePoint at{0};
  std::vector<std::uint8_t> bytes;
};

// A frame from the station as an access point or peer took it in.
struct ReceivedFrame {
  EthernetFrame frame;
  bool was_encrypted = false;
};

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

// Runs a function with the station's firmware to itself.
using StationLock = std::function<void(const std::function<void()>&)>;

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
  const AccessPointConfig& access_point(Id ap) const { return aps_.at(ap).config; }
  const IpHost& host_of(Id ap) const { return aps_.at(ap).host; }

  // Moves an access point out of (or back into) the stations' reach.
  void set_in_range(Id ap, bool in_range);
  // The access point drops its stations; they associate again later.
  void deauthenticate(Id ap);
  void set_scan_format(ScanFormat format) { scan_format_ = format; }

  // nullptr stops the capture.
  void capture_to(PcapWriter* writer) { capture_ = writer; }
  // How many of the latest frames frames(), received_by_ap() and
  // received_by_peer() keep (0 keeps none; the counters stay exact).
  void set_log_capacity(std::size_t entries);

  std::optional<Id> associated_ap(StationId station = 0) const { return stations_.at(station)->associated; }
  const dot11::Address& station_bssid(StationId station = 0) const { return stations_.at(station)->bssid; }
  const platform::RingLog<AirFrame>& frames() const { return log_; }
  const platform::RingLog<ReceivedFrame>& received_by_ap(Id ap) const { return aps_.at(ap).received; }
  const platform::RingLog<ReceivedFrame>& received_by_peer(Id peer) const { return peers_.at(peer).received; }
  const AirCounters& counters() const { return counters_; }

  // The host behind `ap` (or a peer) sends `frame` to the stations now.
  void send_from_ap(Id ap, const EthernetFrame& frame);
  void send_from_peer(Id peer, const EthernetFrame& frame);
  // A frame heard by a station as it stands, for frames no access point
  // would build (receive path tests).
  void hear(const dot11::Frame& frame, StationId station = 0);

 private:
  struct AccessPoint {
    AccessPointConfig config;
    IpHost host;
    bool in_range = true;
    std::uint32_t iv = 0x00A000;
    std::uint16_t sequence = 0;
    platform::RingLog<ReceivedFrame> received;
  };
  struct Peer {
    AdhocPeerConfig config;
    IpHost host;
    std::uint32_t iv = 0x00B000;
    std::uint16_t sequence = 0;
    platform::RingLog<ReceivedFrame> received;
  };
  // What the station's firmware was told, read from its records.
  struct StationConfig {
    std::uint16_t port_type = 1;
    std::string desired_ssid;
    std::string own_ssid;
    std::uint16_t channel = 0;
    dot11::Address address{};
    dot11::Address ibss_bssid{};
    bool host_scan = false;
  };
  struct StationWep {
    bool on = false;
    bool exclude_unencrypted = false;
    bool encrypt_in_driver = false;
    bool decrypt_in_driver = false;
    std::uint8_t default_key = 0;
    WepKeyList keys;
  };

  // One station on the air: its firmware and what the air keeps of it.
  struct Station {
    Station(MacFirmware& station, StationLock station_lock) : firmware(station), lock(std::move(station_lock)) {}
    MacFirmware& firmware;
    StationLock lock;
    bool lock_held = false;
    std::unique_ptr<platform::ThreadInbox> hooks;
    std::function<void(const TransmittedFrame&)> chained_transmit;
    std::function<void(const WrittenRecord&)> chained_record;
    std::function<void(bool)> chained_port;
    StationConfig config;
    std::optional<Id> associated;
    std::optional<Id> lost_to_range;
    dot11::Address bssid{};
    std::uint32_t firmware_iv = 0x00C000;
    std::uint16_t sequence = 0;
  };

  // Runs `fn` after `delay`, holding the station's lock when one is named.
  void after(platform::Duration delay, std::function<void()> fn, std::optional<StationId> station = std::nullopt);
  // Runs `fn` holding the station's lock (at once when held or there is none).
  void locked(StationId station, const std::function<void()>& fn);
  // Each station that is still on the air, in turn.
  void each_station(const std::function<void(StationId, Station&)>& fn);
  Station* station(StationId id) { return id < stations_.size() ? stations_[id].get() : nullptr; }
  // A firmware hook's work, from the thread that drives the firmware over
  // to the loop's thread, where it runs under the lock.
  void from_other_thread(StationId station, std::function<void()> fn);
  StationConfig read_station_config(const Station& s) const;
  StationWep read_station_wep(const Station& s) const;

  void on_port(StationId s, bool enabled);
  // The BSSID of the cell a station of `c` joins or starts in an ad hoc mode.
  dot11::Address cell_of(StationId id, const StationConfig& c) const;
  void on_record(StationId s, const WrittenRecord& record);
  void on_transmit(StationId s, const TransmittedFrame& frame);

  void try_associate(Station& s);
  void associate(Station& s, Id ap);
  void lose_link(Station& s, std::uint16_t code);
  void report_link(Station& s, std::uint16_t code);
  void report_scan(Station& s);
  void beacon_ap(Id ap);
  void beacon_peer(Id peer);

  void put_on_air(const dot11::Frame& frame);
  void ap_receive(Id ap, StationId from, dot11::Frame frame);
  void peer_receive(Id peer, dot11::Frame frame);
  // The access point sends `eth` to its stations, but for `except`.
  void ap_send(Id ap, const EthernetFrame& eth, std::optional<StationId> except);
  // Stations of one IBSS hear each other's frames as they went on the air.
  void ibss_relay(StationId from, const dot11::Frame& frame);
  // Opens a WEP body with `keys`; nothing when it does not open.
  std::optional<std::vector<std::uint8_t>> unseal(const WepKeyList& keys, std::span<const std::uint8_t> body);
  std::vector<std::uint8_t> seal(const std::vector<std::uint8_t>& key, std::uint8_t key_index, std::uint32_t& iv,
                                 std::span<const std::uint8_t> plaintext);
  void station_hear(Station& s, dot11::Frame frame, const dot11::Address& destination, const dot11::Address& source);
  void bump(Station& s, std::size_t counter, std::size_t amount = 1);
  bool station_in_ibss_with(const Station& s, const Peer& peer) const;

  platform::Loop& loop_;
  std::vector<std::unique_ptr<Station>> stations_;

  std::vector<AccessPoint> aps_;
  std::vector<Peer> peers_;
  ScanFormat scan_format_ = ScanFormat::Basic;
  core::Rc4ScheduleCache cipher_cache_;

  PcapWriter* capture_ = nullptr;
  // Guards the stations' ad hoc cells (bssid, config), which a station on a
  // thread of its own reads as its port comes up.
  mutable std::mutex cells_mutex_;
  platform::RingLog<AirFrame> log_;
  AirCounters counters_;

  std::set<platform::TimerId> timers_;
  platform::TimerId search_timer_ = 0;
};

}  // namespace sim
