#pragma once
// Ethernet frames as the stations and hosts on the air see them, and their
// 802.11 bodies: an Ethernet II frame travels behind an RFC 1042 header, or
// behind the 802.1H header for the two types whose translation must be told
// apart (IPX and AppleTalk ARP); an 802.3 frame travels as its payload.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/mac/dot11.h"

namespace sim {

inline constexpr std::size_t kEthernetHeaderBytes = 14;
inline constexpr std::size_t kSnapHeaderBytes = 8;
inline constexpr std::uint16_t kMaxLengthField = 1500;

namespace ethertype {
inline constexpr std::uint16_t kIpv4 = 0x0800;
inline constexpr std::uint16_t kArp = 0x0806;
inline constexpr std::uint16_t kAppleTalkArp = 0x80F3;
inline constexpr std::uint16_t kIpx = 0x8137;
inline constexpr std::uint16_t kEapol = 0x888E;
}  // namespace ethertype

inline constexpr std::array<std::uint8_t, 6> kRfc1042Header = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 6> kBridgeTunnelHeader = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8};

struct EthernetFrame {
  dot11::Address destination{};
  dot11::Address source{};
  // A type (above 1500) or the length of an 802.3 payload.
  std::uint16_t type_or_length = 0;
  std::vector<std::uint8_t> payload;

  bool is_ethernet_ii() const { return type_or_length > kMaxLengthField; }

  static std::optional<EthernetFrame> parse(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> emit() const;
};

// The 802.11 body that carries `frame`.
std::vector<std::uint8_t> llc_body(const EthernetFrame& frame);
// The Ethernet frame an 802.11 body stands for (never fails: a body without
// a SNAP header is an 802.3 payload).
EthernetFrame from_llc_body(const dot11::Address& destination, const dot11::Address& source,
                            std::span<const std::uint8_t> body);
// The type behind a SNAP header, when the body starts with one.
std::optional<std::uint16_t> snap_type(std::span<const std::uint8_t> body);
bool starts_with_rfc1042(std::span<const std::uint8_t> body);
bool starts_with_bridge_tunnel(std::span<const std::uint8_t> body);

}  // namespace sim
