/*
 * Converts between Ethernet frames and the 802.11 bodies that carry them. parse and emit read and
 * write the 14-byte header, with the type-or-length word big-endian. llc_body puts an RFC 1042 or
 * 802.1H header in front of an Ethernet II frame. from_llc_body undoes that through snap_type, and
 * otherwise falls back to treating the body as an 802.3 payload.
 */
#include "sim/mac/ethernet.h"

#include <algorithm>

#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

// Requires all eight SNAP bytes, not just the six compared, so snap_type can read the type word at
// offset 6 with no further check.
bool starts_with(std::span<const std::uint8_t> body, const std::array<std::uint8_t, 6>& head) {
  return body.size() >= kSnapHeaderBytes && std::equal(head.begin(), head.end(), body.begin());
}

}  // namespace

std::optional<EthernetFrame> EthernetFrame::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kEthernetHeaderBytes) return std::nullopt;
  EthernetFrame f;
  std::copy_n(bytes.begin(), 6, f.destination.begin());
  std::copy_n(bytes.begin() + 6, 6, f.source.begin());
  f.type_or_length = platform::get_be16(bytes, 12);
  f.payload.assign(bytes.begin() + kEthernetHeaderBytes, bytes.end());
  return f;
}

std::vector<std::uint8_t> EthernetFrame::emit() const {
  std::vector<std::uint8_t> out(destination.begin(), destination.end());
  out.insert(out.end(), source.begin(), source.end());
  out.push_back(static_cast<std::uint8_t>(type_or_length >> 8));
  out.push_back(static_cast<std::uint8_t>(type_or_length));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bool starts_with_rfc1042(std::span<const std::uint8_t> body) { return starts_with(body, kRfc1042Header); }
bool starts_with_bridge_tunnel(std::span<const std::uint8_t> body) { return starts_with(body, kBridgeTunnelHeader); }

std::optional<std::uint16_t> snap_type(std::span<const std::uint8_t> body) {
  if (!starts_with_rfc1042(body) && !starts_with_bridge_tunnel(body)) return std::nullopt;
  return platform::get_be16(body, 6);
}

std::vector<std::uint8_t> llc_body(const EthernetFrame& frame) {
  // An 802.3 frame (length 1500 or less) goes unchanged, with no SNAP header. Example: an IPv4
  // frame with a 20-byte payload becomes AA AA 03 00 00 00 08 00 followed by the 20 bytes, 28 in
  // all.
  if (!frame.is_ethernet_ii()) return frame.payload;
  const bool tunnel = frame.type_or_length == ethertype::kIpx || frame.type_or_length == ethertype::kAppleTalkArp;
  const auto& head = tunnel ? kBridgeTunnelHeader : kRfc1042Header;
  std::vector<std::uint8_t> out(head.begin(), head.end());
  out.push_back(static_cast<std::uint8_t>(frame.type_or_length >> 8));
  out.push_back(static_cast<std::uint8_t>(frame.type_or_length));
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

EthernetFrame from_llc_body(const dot11::Address& destination, const dot11::Address& source,
                            std::span<const std::uint8_t> body) {
  EthernetFrame f{destination, source, 0, {}};
  const auto type = snap_type(body);
  // An RFC 1042 header in front of IPX or AppleTalk ARP means the sender
  // bridged an 802.3 frame that already had a SNAP header: keep it.
  const bool keep_snap = type && starts_with_rfc1042(body) &&
                         (*type == ethertype::kIpx || *type == ethertype::kAppleTalkArp);
  // When the body starts with the 802.1H header, keep_snap is false, so the type is taken out and
  // the eight header bytes are dropped from the payload.
  if (type && !keep_snap) {
    f.type_or_length = *type;
    f.payload.assign(body.begin() + kSnapHeaderBytes, body.end());
  } else {
    f.payload.assign(body.begin(), body.end());
    // Without a type to use, the whole body is the payload and its size becomes the length, capped
    // at 1500: a 200-byte body gives 200, and a 2000-byte body gives 1500.
    f.type_or_length = static_cast<std::uint16_t>(std::min<std::size_t>(body.size(), kMaxLengthField));
  }
  return f;
}

}  // namespace sim
