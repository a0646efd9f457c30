/*
 * Turns a packet from the stack into the firmware's transmit buffer: a descriptor followed by the
 * 802.11 payload. `PacketChain` totals the packet's buffers once and copies any byte range across
 * them. Both builders first compute the payload length and pass it to `check`. They then size
 * `out`, fill the descriptor through `write_descriptor`, and either copy the payload in directly
 * or encrypt it there. An Ethernet II packet's header is replaced by a SNAP header; an 802.3
 * packet keeps only what follows its header.
 */
#include "drivers/core/transmit/transmit_frame.h"

#include <algorithm>
#include <cstring>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/wep/wep_cipher.h"
#include "platform/bytes/byte_order.h"

namespace core {

namespace {

void put_address(std::span<std::uint8_t> bytes, std::size_t at, std::span<const std::uint8_t> address) {
  std::copy(address.begin(), address.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Values above 1500 are Ethernet types; 1500 and below are 802.3 lengths.
bool ethernet_ii(std::uint16_t type_or_length) { return type_or_length > kMaxLengthField; }

const std::array<std::uint8_t, kSnapPrefixBytes>& snap_for(std::uint16_t type) {
  return type == kEtherTypeIpx || type == kEtherTypeAarp ? kBridgeTunnelPrefix : kRfc1042Prefix;
}

// The 802.11 payload before any WEP: SNAP header and type in front of an
// Ethernet II packet's data, or an 802.3 packet's data as it is.
std::size_t plaintext_length(const PacketChain& packet) {
  // The 14-byte Ethernet header gives way to the 8-byte SNAP header. A 100-byte Ethernet II packet
  // gives 94 bytes, and a 100-byte 802.3 packet 86.
  return ethernet_ii(packet.type_or_length()) ? packet.length() - kEthernetHeaderBytes + kSnapHeaderBytes
                                              : packet.length() - kEthernetHeaderBytes;
}

void write_plaintext(const PacketChain& packet, std::span<std::uint8_t> out) {
  const std::uint16_t type = packet.type_or_length();
  if (ethernet_ii(type)) {
    const auto& snap = snap_for(type);
    std::copy(snap.begin(), snap.end(), out.begin());
    // From the type field on.
    packet.copy(kEthernetHeaderBytes - 2, out.subspan(kSnapPrefixBytes));
  } else {
    packet.copy(kEthernetHeaderBytes, out);
  }
}

// The descriptor for a payload of `data_length` bytes whose 802.3 length
// field says `length_field`.
void write_descriptor(const PacketChain& packet, const TransmitHeader& header, bool wep, std::size_t data_length,
                      std::uint16_t length_field, std::span<std::uint8_t> out) {
  // Clears the descriptor so status, duration, sequence control and address 4 are zero, as the
  // layout requires.
  std::fill_n(out.begin(), frame_desc::kBytes, 0);
  std::array<std::uint8_t, kEthernetHeaderBytes> ethernet{};
  packet.copy(0, ethernet);
  const std::span<const std::uint8_t> destination = std::span(ethernet).first(6);
  const std::span<const std::uint8_t> source = std::span(ethernet).subspan(6, 6);

  // The rate goes in the high byte of the rate word; the low byte stays zero.
  out[frame_desc::kRate + 1] = header.rate;
  put_le16(out, frame_desc::kTxControl, kTxControl);
  put_le16(out, frame_desc::kFrameControl, data_frame_control(header.port_type, wep));
  const bool infrastructure = header.port_type == kPortTypeInfrastructure;
  // Toward the distribution system, address 1 is the BSSID and address 3 the destination.
  // Otherwise the two swap.
  put_address(out, frame_desc::kAddress1, infrastructure ? std::span<const std::uint8_t>(header.bssid) : destination);
  put_address(out, frame_desc::kAddress2, source);
  put_address(out, frame_desc::kAddress3, infrastructure ? destination : std::span<const std::uint8_t>(header.bssid));
  put_le16(out, frame_desc::kDataLength, static_cast<std::uint16_t>(data_length));
  put_address(out, frame_desc::kDestination, destination);
  put_address(out, frame_desc::kSource, source);
  // Big-endian, as on an 802.3 wire, while the other descriptor words are little-endian.
  platform::put_be16(out, frame_desc::kLengthOrType, length_field);
}

// Empty and unfit packets stop here.
BuildResult check(const PacketChain& packet, std::size_t data_length) {
  // Empty is tested first, so a zero-length packet is reported as Empty rather than Unfit.
  if (packet.length() == 0) return BuildResult::Empty;
  if (packet.length() < kEthernetHeaderBytes || data_length > kMaxTxDataLength) return BuildResult::Unfit;
  return BuildResult::Built;
}

}  // namespace

PacketChain::PacketChain(const NdisPacket& packet) {
  // A null buffer array leaves the chain empty with length 0.
  if (packet.buffers) buffers_ = std::span(packet.buffers, packet.buffer_count);
  // Buffers without data count for nothing, and `copy` skips them too, so offsets agree with
  // `length_`.
  for (const auto& b : buffers_) length_ += b.data ? b.length : 0;
}

void PacketChain::copy(std::size_t offset, std::span<std::uint8_t> out) const {
  std::size_t written = 0;
  for (const auto& b : buffers_) {
    if (written == out.size()) break;
    if (!b.data) continue;
    // The offset is used up across whole buffers before copying starts, then reset to 0 so later
    // buffers are read from their start.
    if (offset >= b.length) {
      offset -= b.length;
      continue;
    }
    const std::size_t n = std::min(b.length - offset, out.size() - written);
    std::memcpy(out.data() + written, b.data + offset, n);
    written += n;
    offset = 0;
  }
  // Whatever the packet cannot supply is zero-filled, so `out` is always fully written.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), 0);
}

std::uint16_t PacketChain::type_or_length() const {
  std::array<std::uint8_t, 2> field{};
  copy(12, field);
  return platform::get_be16(field, 0);
}

std::uint16_t data_frame_control(std::uint32_t port_type, bool wep) {
  std::uint16_t value = frame_control::kDataType;
  if (port_type == kPortTypeInfrastructure) value |= frame_control::kToDs;
  if (wep) value |= frame_control::kWep;
  return value;
}

BuildResult build_plain_frame(const PacketChain& packet, const TransmitHeader& header, std::vector<std::uint8_t>& out) {
  // A packet shorter than the header gets 0 here, which keeps `plaintext_length` from
  // underflowing; `check` then reports it.
  const std::size_t data_length = packet.length() < kEthernetHeaderBytes ? 0 : plaintext_length(packet);
  if (const BuildResult r = check(packet, data_length); r != BuildResult::Built) return r;
  out.assign(frame_desc::kBytes + data_length, 0);
  const std::uint16_t type = packet.type_or_length();
  // An Ethernet II packet's length field counts what follows it on the air:
  // SNAP header, type and data.
  const std::uint16_t length_field = ethernet_ii(type) ? static_cast<std::uint16_t>(packet.length() - 6) : type;
  write_descriptor(packet, header, header.wep, data_length, length_field, out);
  write_plaintext(packet, std::span(out).subspan(frame_desc::kBytes));
  return BuildResult::Built;
}

BuildResult build_encrypted_frame(const PacketChain& packet, const TransmitHeader& header, const WepSealing& sealing,
                                  std::vector<std::uint8_t>& out) {
  const std::size_t plain = packet.length() < kEthernetHeaderBytes ? 0 : plaintext_length(packet);
  const std::size_t data_length = plain + wep_overhead_bytes;
  if (const BuildResult r = check(packet, data_length); r != BuildResult::Built) return r;
  std::vector<std::uint8_t> plaintext(plain);
  write_plaintext(packet, plaintext);
  out.assign(frame_desc::kBytes + data_length, 0);
  // The length field carries the plaintext length, without the IV and ICV that the WEP overhead
  // adds.
  write_descriptor(packet, header, true, data_length, static_cast<std::uint16_t>(plain), out);
  const std::size_t sealed = wep_encrypt(sealing.cache, sealing.iv, wep_key_id_byte(sealing.key_index), sealing.key,
                                         plaintext, std::span(out).subspan(frame_desc::kBytes));
  // Unless `wep_encrypt` wrote exactly the expected payload length, the frame is not used.
  return sealed == data_length ? BuildResult::Built : BuildResult::Unfit;
}

}  // namespace core
