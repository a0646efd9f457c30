#pragma once
// One emulated access point or bridge as the manager meets it on the
// network: it answers every request of the manager's protocol the way a
// device does. It holds one management session for one PC at a time, checks
// its password at login, keeps its configuration record, a station table and
// a firmware image, and goes silent while it restarts.
//
// The device does no I/O: it is handed a datagram with its sender and the
// time, and gives back the datagrams to send. ApEmulator puts it on sockets.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "airmast/wire/address_text.h"
#include "airmast/wire/station_table.h"
#include "platform/loop/loop.h"
#include "platform/net/datagram_socket.h"
#include "sim/ap/device_record.h"

namespace sim {

// Faults a test can ask for; each applies to the replies of one request type
// (0: any) for a number of requests (-1: until cleared): the requests after
// the first `skip`, and of those every `every`-th.
struct Fault {
  enum class Kind {
    kNoReply,        // the request is lost: nothing happens, nothing answers
    kLateReply,      // answered after `delay`
    kBadChecksum,    // one bit of the checksum field flipped
    kUnknownType,    // sent as a well-formed frame of type 99
    kOversize,       // the length field says 1301
    kLostReply,      // the request is handled, its answer lost on the way
    kDuplicateReply,  // every answer arrives twice
    kRestart,        // the device restarts as the request arrives
  };
  Kind kind = Kind::kNoReply;
  std::uint16_t request_type = 0;
  int count = -1;
  platform::Duration delay{};
  int skip = 0;
  int every = 1;
  int seen = 0;  // matching requests so far
};

struct DeviceSetup {
  airmast::Ipv4Bytes address{};
  airmast::Ipv4Bytes subnet_mask{255, 255, 255, 0};
  // Zero means the .1 of the device's /24.
  airmast::Ipv4Bytes gateway{};
  // The /24 whose broadcasts reach the device (the segment it is plugged
  // into); zero means its own. A device configured for another network but
  // plugged into the PC's is found by a search and given new settings.
  airmast::Ipv4Bytes segment{};
  std::uint32_t ap_type = 1;
  std::string ssid = "Koral";
  std::uint32_t channel = 6;
  // Zero means one made from the address.
  airmast::MacBytes mac{};
  std::string password = "password";
  std::uint16_t firmware_version = 0x0204;
  std::uint16_t link_quality = 80;
  std::uint16_t signal_level = 120;
  std::uint16_t alarm_bits = 0;
  platform::Duration restart_time = std::chrono::seconds(2);
  // A session whose holder has sent nothing for this long is given up.
  platform::Duration session_timeout = std::chrono::seconds(30);
  // Between the last block's acknowledgement and the 0xFFFF one.
  platform::Duration firmware_write_time = std::chrono::milliseconds(200);
  // Every this long a visiting station associates, and leaves again after
  // as long; zero: the stations stay as they are.
  platform::Duration station_churn{};
  // Every this long the Ethernet cable alarm (bit 0) turns on, and off
  // again after as long; zero: the alarm bits stay as set.
  platform::Duration alarm_flap{};
  // A record kept from an earlier run: the device starts with it instead of
  // its factory record.
  std::optional<ConfigRecord> record;
  // Faults of this device from the start.
  std::vector<Fault> faults;
};

// The setup with its zero defaults filled in.
DeviceSetup complete(DeviceSetup setup);

using StationEntry = airmast::StationEntry;

struct OutgoingDatagram {
  std::vector<std::uint8_t> bytes;
  platform::Endpoint to;
  platform::Duration delay{};
};

class ApDevice {
 public:
  explicit ApDevice(const DeviceSetup& setup);

  std::vector<OutgoingDatagram> handle(std::span<const std::uint8_t> datagram, const platform::Endpoint& from,
                                       platform::TimePoint now);

  // What tests and options set.
  void set_link(std::uint16_t quality, std::uint16_t signal) {
    link_quality_ = quality;
    signal_level_ = signal;
  }
  void set_alarm_bits(std::uint16_t bits) { alarm_bits_ = bits; }
  void inject(const Fault& fault) { faults_.push_back(fault); }
  void clear_faults() { faults_.clear(); }
  std::vector<StationEntry>& stations() { return stations_; }
  // Called whenever the device took a new record from a manager.
  void on_record_changed(std::function<void(const ConfigRecord&)> changed) { record_changed_ = std::move(changed); }
  // The stations associated at `now`, connected times counted to then.
  std::vector<StationEntry> associated(platform::TimePoint now) const;

  // What tests observe.
  airmast::Ipv4Bytes address() const;
  // The /24 prefix (first three bytes) whose broadcasts the device hears.
  airmast::Ipv4Bytes segment() const { return segment_; }
  airmast::MacBytes mac() const;
  std::optional<airmast::Ipv4Bytes> session_holder() const { return holder_; }
  bool logged_in() const { return logged_in_; }
  const std::string& password() const { return password_; }
  const ConfigRecord& record() const { return record_; }
  bool restarting(platform::TimePoint now) const { return now < silent_until_; }
  int restarts() const { return restarts_; }
  const std::vector<std::uint8_t>& firmware_image() const { return firmware_image_; }
  int firmware_writes() const { return firmware_writes_; }
  int datagrams_ignored() const { return ignored_; }

 private:
  struct Reply {
    std::uint16_t type;
    std::vector<std::uint8_t> payload;
    platform::Duration delay{};
  };

  std::vector<Reply> answer(std::uint16_t type, std::span<const std::uint8_t> payload,
                            const platform::Endpoint& from, platform::TimePoint now);
  std::vector<Reply> firmware_block(std::span<const std::uint8_t> payload, platform::TimePoint now);
  Reply status_reply(std::uint16_t type, bool ok) const;
  std::vector<std::uint8_t> station_table(platform::TimePoint now) const;
  bool from_holder(const platform::Endpoint& from) const { return holder_ && from == holder_endpoint_; }
  bool holder_address(std::span<const std::uint8_t> payload) const;
  void end_session();
  void restart(platform::TimePoint now);

  DeviceSetup setup_;
  ConfigRecord record_{};
  std::string password_;
  airmast::Ipv4Bytes segment_{};
  std::uint16_t link_quality_;
  std::uint16_t signal_level_;
  std::uint16_t alarm_bits_;
  std::vector<StationEntry> stations_;
  std::vector<Fault> faults_;
  std::function<void(const ConfigRecord&)> record_changed_;

  std::optional<airmast::Ipv4Bytes> holder_;
  platform::Endpoint holder_endpoint_;
  platform::TimePoint last_heard_{};
  bool logged_in_ = false;
  platform::TimePoint silent_until_{};
  int restarts_ = 0;
  int ignored_ = 0;

  // Firmware transfer in progress.
  bool transfer_started_ = false;
  std::uint16_t next_block_ = 1;
  std::vector<std::uint8_t> incoming_image_;
  std::vector<std::uint8_t> firmware_image_;
  int firmware_writes_ = 0;
};

}  // namespace sim
