#pragma once
// IEEE 802.11 frames as they go over the simulated air: the three-address
// header, and the bodies of the management frames the medium sends itself
// (beacons, authentication, association). Frames from the station are
// untrusted: parse() checks lengths before it reads a field.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::dot11 {

using Address = std::array<std::uint8_t, 6>;
inline constexpr Address kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline bool is_group(const Address& a) { return (a[0] & 0x01) != 0; }

inline constexpr std::size_t kHeaderBytes = 24;

// Frame control (little-endian word): type and subtype in the low byte,
// flags in the high byte.
namespace fc {
inline constexpr std::uint16_t kTypeMask = 0x000C;
inline constexpr std::uint16_t kTypeManagement = 0x0000;
inline constexpr std::uint16_t kTypeData = 0x0008;
inline constexpr std::uint16_t kSubtypeMask = 0x00FC;
inline constexpr std::uint16_t kAssocRequest = 0x0000;
inline constexpr std::uint16_t kAssocResponse = 0x0010;
inline constexpr std::uint16_t kBeacon = 0x0080;
inline constexpr std::uint16_t kDisassoc = 0x00A0;
inline constexpr std::uint16_t kAuthentication = 0x00B0;
inline constexpr std::uint16_t kDeauthentication = 0x00C0;
inline constexpr std::uint16_t kToDs = 0x0100;
inline constexpr std::uint16_t kFromDs = 0x0200;
inline constexpr std::uint16_t kMoreFragments = 0x0400;
inline constexpr std::uint16_t kWep = 0x4000;
}  // namespace fc

// Capability bits of beacons and scan results.
namespace cap {
inline constexpr std::uint16_t kEss = 0x0001;
inline constexpr std::uint16_t kIbss = 0x0002;
inline constexpr std::uint16_t kPrivacy = 0x0010;
inline constexpr std::uint16_t kShortPreamble = 0x0020;
}  // namespace cap

struct Frame {
  std::uint16_t frame_control = 0;
  std::uint16_t duration = 0;
  Address addr1{};
  Address addr2{};
  Address addr3{};
  std::uint16_t sequence = 0;
  std::vector<std::uint8_t> body;

  bool is_data() const { return (frame_control & fc::kTypeMask) == fc::kTypeData; }
  bool has(std::uint16_t flag) const { return (frame_control & flag) != 0; }
  std::uint16_t subtype() const { return frame_control & fc::kSubtypeMask; }

  // Frames with both DS bits carry a fourth address the medium never uses;
  // they parse, with the fourth address left in front of the body.
  static std::optional<Frame> parse(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> emit() const;
};

// What a beacon (or a probe response) announces.
struct BeaconInfo {
  std::string ssid;
  std::uint8_t channel = 1;
  std::uint16_t interval_tu = 100;
  std::uint16_t capability = cap::kEss;
  // Rates in 500 kbit/s units, bit 0x80 marking a basic rate.
  std::vector<std::uint8_t> rates;
  std::uint64_t timestamp_us = 0;
};

std::vector<std::uint8_t> beacon_body(const BeaconInfo& info);
// Open-system authentication: algorithm 0, transaction `sequence`, status.
std::vector<std::uint8_t> authentication_body(std::uint16_t sequence, std::uint16_t status);
std::vector<std::uint8_t> association_request_body(std::uint16_t capability, std::string_view ssid,
                                                   std::span<const std::uint8_t> rates);
std::vector<std::uint8_t> association_response_body(std::uint16_t capability, std::uint16_t status,
                                                    std::uint16_t association_id,
                                                    std::span<const std::uint8_t> rates);
// Deauthentication and disassociation carry a reason code.
std::vector<std::uint8_t> reason_body(std::uint16_t reason);

std::string address_text(const Address& a);

}  // namespace sim::dot11
