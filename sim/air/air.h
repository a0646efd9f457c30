#pragma once
// The radio medium around the simulated controller: access points and ad hoc
// peers with their SSID, channel, WEP keys and signal; beacons; association
// and its loss, told to the driver as link status frames; scan results in
// both formats; statistics; data frames both ways, sealed with WEP by the
// firmware or by the driver, and opened by the firmware or left for the
// driver. Each access point has a host behind it that answers ARP and ping,
// so traffic goes both ways. Everything on the air can be captured to a pcap
// file.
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

  // Without a lock the firmware is the loop thread's alone.
  Air(platform::Loop& loop, MacFirmware& station, StationLock lock = {});
  ~Air();
  Air(const Air&) = delete;
  Air& operator=(const Air&) = delete;

  Id add_access_point(AccessPointConfig config);
  Id add_peer(AdhocPeerConfig config);
  const AccessPointConfig& access_point(Id ap) const { return aps_.at(ap).config; }
  const IpHost& host_of(Id ap) const { return aps_.at(ap).host; }

  // Moves an access point out of (or back into) the station's reach.
  void set_in_range(Id ap, bool in_range);
  // The access point drops the station; it associates again later.
  void deauthenticate(Id ap);
  void set_scan_format(ScanFormat format) { scan_format_ = format; }

  // nullptr stops the capture.
  void capture_to(PcapWriter* writer) { capture_ = writer; }
  // How many of the latest frames frames(), received_by_ap() and
  // received_by_peer() keep (0 keeps none; the counters stay exact).
  void set_log_capacity(std::size_t entries);

  std::optional<Id> associated_ap() const { return associated_; }
  const dot11::Address& station_bssid() const { return bssid_; }
  const platform::RingLog<AirFrame>& frames() const { return log_; }
  const platform::RingLog<ReceivedFrame>& received_by_ap(Id ap) const { return aps_.at(ap).received; }
  const platform::RingLog<ReceivedFrame>& received_by_peer(Id peer) const { return peers_.at(peer).received; }
  const AirCounters& counters() const { return counters_; }

  // The host behind `ap` (or a peer) sends `frame` to the station now.
  void send_from_ap(Id ap, const EthernetFrame& frame);
  void send_from_peer(Id peer, const EthernetFrame& frame);
  // A frame heard by the station as it stands, for frames no access point
  // would build (receive path tests).
  void hear(const dot11::Frame& frame);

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

  void after(platform::Duration delay, std::function<void()> fn);
  // Runs `fn` holding the station lock (at once when held or there is none).
  void locked(const std::function<void()>& fn);
  // A firmware hook's work, from the thread that drives the firmware over
  // to the loop's thread, where it runs under the lock.
  void from_other_thread(std::function<void()> fn);
  StationConfig read_station_config() const;
  StationWep read_station_wep() const;
  std::uint16_t station_port_type() const;

  void on_port(bool enabled);
  void on_record(const WrittenRecord& record);
  void on_transmit(const TransmittedFrame& frame);

  void try_associate();
  void associate(Id ap);
  void lose_link(std::uint16_t code);
  void report_link(std::uint16_t code);
  void report_scan();
  void beacon_ap(Id ap);
  void beacon_peer(Id peer);

  void put_on_air(const dot11::Frame& frame);
  void ap_receive(Id ap, dot11::Frame frame);
  void peer_receive(Id peer, dot11::Frame frame);
  // Opens a WEP body with `keys`; nothing when it does not open.
  std::optional<std::vector<std::uint8_t>> unseal(const WepKeyList& keys, std::span<const std::uint8_t> body);
  std::vector<std::uint8_t> seal(const std::vector<std::uint8_t>& key, std::uint8_t key_index, std::uint32_t& iv,
                                 std::span<const std::uint8_t> plaintext);
  void station_hear(dot11::Frame frame, const dot11::Address& destination, const dot11::Address& source);
  void bump(std::size_t counter, std::size_t amount = 1);
  bool station_in_ibss_with(const Peer& peer) const;

  platform::Loop& loop_;
  MacFirmware& station_;
  StationLock lock_;
  bool lock_held_ = false;
  std::unique_ptr<platform::ThreadInbox> hooks_;
  std::function<void(const TransmittedFrame&)> chained_transmit_;
  std::function<void(const WrittenRecord&)> chained_record_;
  std::function<void(bool)> chained_port_;

  std::vector<AccessPoint> aps_;
  std::vector<Peer> peers_;
  StationConfig station_config_;
  std::optional<Id> associated_;
  std::optional<Id> lost_to_range_;
  dot11::Address bssid_{};
  std::uint32_t firmware_iv_ = 0x00C000;
  std::uint16_t station_sequence_ = 0;
  ScanFormat scan_format_ = ScanFormat::Basic;
  core::Rc4ScheduleCache cipher_cache_;

  PcapWriter* capture_ = nullptr;
  platform::RingLog<AirFrame> log_;
  AirCounters counters_;

  std::set<platform::TimerId> timers_;
  platform::TimerId search_timer_ = 0;
};

}  // namespace sim
