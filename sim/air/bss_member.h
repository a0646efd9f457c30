#pragma once
// A member of a BSS on the air that is not one of our stations: an access
// point, with the host wired behind it, or an ad hoc peer of an IBSS, with
// its own small stack. Both are one kind of radio that differs only in its
// BSS type: the DS bits and address order of the frames it sends and takes
// in, the capability bits it announces, and whether it relays (an access
// point passes frames on between its stations and to its host).
//
// A member seals and opens WEP with its keys, refuses unencrypted frames
// while privacy is on (EAPOL aside), builds its beacon and its scan entry,
// and keeps the latest frames it took in. Which stations hear it is the
// air's business.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ring/ring_log.h"
#include "sim/air/ip_host.h"
#include "sim/mac/dot11.h"
#include "sim/mac/ethernet.h"
#include "sim/mac/firmware_frames.h"
#include "sim/mac/frame_cipher.h"

namespace sim {

// How callers describe an access point.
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

// How callers describe an ad hoc peer: it always refuses unencrypted frames
// while privacy is on.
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

enum class BssType { Infrastructure, Independent };

// One member as it runs, whichever way it was described.
struct BssSettings {
  BssType type = BssType::Infrastructure;
  std::string ssid;
  dot11::Address bssid{};
  // The member's own address on the air: an access point's is its BSSID.
  dot11::Address address{};
  std::uint8_t channel = 1;
  bool privacy = false;
  WepKeyList keys;
  std::uint8_t tx_key = 0;
  bool exclude_unencrypted = true;
  std::uint16_t signal = 0;
  std::uint16_t noise = 0;
  std::uint16_t beacon_interval = 100;
  std::uint16_t atim_window = 0;
  bool short_preamble = false;
  std::vector<std::uint8_t> rates;
  // Whoever answers ARP and ping there: the host behind an access point,
  // a peer's own stack.
  dot11::Address host_mac{};
  Ipv4Address host_ip{};
};

// A frame from a station as a member took it in.
struct ReceivedFrame {
  ReceivedFrame() = default;
  ReceivedFrame(EthernetFrame taken, bool encrypted) : frame(std::move(taken)), was_encrypted(encrypted) {}
  EthernetFrame frame;
  bool was_encrypted = false;
};

class BssMember {
 public:
  // `first_iv`: where the member's IVs count on from.
  BssMember(AccessPointConfig config, std::uint32_t first_iv, std::size_t log_capacity);
  BssMember(AdhocPeerConfig config, std::uint32_t first_iv, std::size_t log_capacity);

  const BssSettings& settings() const { return settings_; }
  BssType type() const { return settings_.type; }
  const dot11::Address& bssid() const { return settings_.bssid; }
  // An access point's description as it was given.
  const AccessPointConfig& access_point_config() const { return std::get<AccessPointConfig>(described_); }
  IpHost& host() { return host_; }
  const IpHost& host() const { return host_; }
  const platform::RingLog<ReceivedFrame>& received() const { return received_; }
  void set_log_capacity(std::size_t entries) { received_.set_capacity(entries); }

  enum class Refusal { None, WepFailure, Unencrypted };
  struct Taken {
    Refusal refusal = Refusal::None;
    EthernetFrame frame;
    // Whether it goes on to the member's stations: an access point passes
    // on a group frame to all of them but its sender, a unicast one to the
    // station it names.
    bool relay = false;
    // The answer of the host (or the peer's stack) to what was sent to it.
    std::optional<EthernetFrame> reply;
  };
  // A data frame from a station addressed to this member (or to its BSS).
  Taken receive(const dot11::Frame& frame, FrameCipher& cipher);
  // The frame that carries `eth` from this member to its stations.
  dot11::Frame frame_for(const EthernetFrame& eth, FrameCipher& cipher);

  std::uint16_t capability() const;
  dot11::Frame beacon(std::uint64_t timestamp_us) const;
  ScanEntry scan_entry() const;
  // An access point's side of a station's joining: open authentication and
  // association, both ways; and its dropping the station.
  std::array<dot11::Frame, 4> association_exchange(const dot11::Address& station) const;
  dot11::Frame deauthentication(const dot11::Address& station) const;

 private:
  BssMember(std::variant<AccessPointConfig, AdhocPeerConfig> described, BssSettings settings, std::uint32_t first_iv,
            std::size_t log_capacity);

  std::variant<AccessPointConfig, AdhocPeerConfig> described_;
  BssSettings settings_;
  IpHost host_;
  std::uint32_t iv_;
  std::uint16_t sequence_ = 0;
  platform::RingLog<ReceivedFrame> received_;
};

}  // namespace sim
