/*
 * Answers ARP requests for the host's IPv4 address and ICMP echo requests sent to its MAC and
 * address. It also builds the matching request frames. answer() dispatches on the EtherType. Each
 * helper validates the raw payload and returns nothing for anything it does not answer. It counts
 * each reply it does make. internet_checksum serves both checking incoming headers and messages
 * and filling in outgoing ones.
 */
#include "sim/air/ip_host.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

// The ARP message size for Ethernet hardware and IPv4 addresses; anything past it is ignored.
constexpr std::size_t kArpBytes = 28;
constexpr std::size_t kIpv4MinHeader = 20;
constexpr std::size_t kIcmpHeader = 8;
constexpr std::uint8_t kProtocolIcmp = 1;
constexpr std::uint8_t kIcmpEchoRequest = 8;
constexpr std::uint8_t kIcmpEchoReply = 0;

using platform::get_be16;
using platform::put_be16;

// IPv4 header without options, checksum filled in.
std::vector<std::uint8_t> ipv4_packet(const Ipv4Address& source, const Ipv4Address& destination,
                                      std::span<const std::uint8_t> icmp, std::uint16_t identification) {
  std::vector<std::uint8_t> p(kIpv4MinHeader, 0);
  // Version 4 with a header length of 5 words; byte 8 is TTL, byte 9 the protocol.
  p[0] = 0x45;
  put_be16(p, 2, static_cast<std::uint16_t>(kIpv4MinHeader + icmp.size()));
  put_be16(p, 4, identification);
  p[8] = 64;
  p[9] = kProtocolIcmp;
  std::copy(source.begin(), source.end(), p.begin() + 12);
  std::copy(destination.begin(), destination.end(), p.begin() + 16);
  // The checksum field at offset 10 is still zero when the header is summed, as the checksum
  // requires.
  put_be16(p, 10, internet_checksum(std::span(p).first(kIpv4MinHeader)));
  p.insert(p.end(), icmp.begin(), icmp.end());
  return p;
}

}  // namespace

std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes) {
  // The ones' complement sum does not care for byte order (RFC 1071): sum
  // native 32-bit words, fold, and turn the result to network order once.
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t sum = 0;
  std::size_t i = 0;
  // A 64-bit sum cannot overflow from 32-bit words for any realistic frame size.
  for (; i + 4 <= n; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, p + i, 4);
    sum += w;
  }
  // At most 3 bytes remain here: for 7 bytes, one 4-byte word, then bytes 4-5, then byte 6 alone.
  for (; i < n; i += 2) {
    // A last odd byte is the first byte of a word padded with zero.
    std::uint16_t w = 0;
    std::memcpy(&w, p + i, std::min<std::size_t>(2, n - i));
    sum += w;
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  auto folded = static_cast<std::uint16_t>(sum);
  // On little-endian hosts the byte swap makes the value come out right when put_be16 writes it.
  if constexpr (std::endian::native == std::endian::little) folded = static_cast<std::uint16_t>(folded << 8 | folded >> 8);
  // Over data that includes a correct checksum field the sum is 0xFFFF, so the complement is 0;
  // the receive checks rely on this.
  return static_cast<std::uint16_t>(~folded);
}

std::optional<EthernetFrame> IpHost::answer(const EthernetFrame& frame) {
  // ARP is answered whatever the destination MAC, since requests are broadcast; IPv4 only when
  // sent to this host's MAC.
  if (frame.type_or_length == ethertype::kArp) return answer_arp(frame);
  if (frame.type_or_length == ethertype::kIpv4 && frame.destination == mac_) return answer_ipv4(frame);
  return std::nullopt;
}

std::optional<EthernetFrame> IpHost::answer_arp(const EthernetFrame& frame) {
  const auto& a = frame.payload;
  // Ethernet hardware, IPv4 protocol, 6- and 4-byte addresses, request.
  if (a.size() < kArpBytes || get_be16(a, 0) != 1 || get_be16(a, 2) != ethertype::kIpv4 || a[4] != 6 || a[5] != 4 ||
      get_be16(a, 6) != 1) {
    return std::nullopt;
  }
  // Bytes 24-27 are the target IP, which must be this host's.
  if (!std::equal(ip_.begin(), ip_.end(), a.begin() + 24)) return std::nullopt;
  EthernetFrame reply;
  std::copy_n(a.begin() + 8, 6, reply.destination.begin());
  reply.source = mac_;
  reply.type_or_length = ethertype::kArp;
  // Only the 28 ARP bytes are kept, so trailing padding is not echoed.
  reply.payload.assign(a.begin(), a.begin() + kArpBytes);
  auto& r = reply.payload;
  put_be16(r, 6, 2);
  // The requester's MAC and IP are taken from the request, not the reply, so the later overwrites
  // of the sender fields do not disturb them.
  std::copy(a.begin() + 8, a.begin() + 18, r.begin() + 18);  // requester becomes target
  std::copy(mac_.begin(), mac_.end(), r.begin() + 8);
  std::copy(ip_.begin(), ip_.end(), r.begin() + 14);
  ++arp_replies_;
  return reply;
}

std::optional<EthernetFrame> IpHost::answer_ipv4(const EthernetFrame& frame) {
  const auto& p = frame.payload;
  if (p.size() < kIpv4MinHeader || (p[0] >> 4) != 4) return std::nullopt;
  // The header length counts 4-byte words: 0x45 gives 20.
  const std::size_t header = (p[0] & 0x0F) * 4u;
  const std::size_t total = get_be16(p, 2);
  // Total may be shorter than the payload, which allows Ethernet padding, but must leave room for
  // the 8-byte ICMP header.
  if (header < kIpv4MinHeader || total < header + kIcmpHeader || total > p.size()) return std::nullopt;
  if (p[9] != kProtocolIcmp || !std::equal(ip_.begin(), ip_.end(), p.begin() + 16)) return std::nullopt;
  if (internet_checksum(std::span(p).first(header)) != 0) return std::nullopt;
  // Fragments are not reassembled here.
  if ((get_be16(p, 6) & 0x3FFF) != 0) return std::nullopt;
  // The ICMP message ends at the IP total length, so padding is left out of its checksum.
  std::span<const std::uint8_t> icmp = std::span(p).subspan(header, total - header);
  if (icmp[0] != kIcmpEchoRequest || internet_checksum(icmp) != 0) return std::nullopt;

  std::vector<std::uint8_t> reply_icmp(icmp.begin(), icmp.end());
  reply_icmp[0] = kIcmpEchoReply;
  // The checksum field is zeroed before the sum so the new checksum covers the message with a zero
  // there; identifier, sequence and data are echoed unchanged.
  put_be16(reply_icmp, 2, 0);
  put_be16(reply_icmp, 2, internet_checksum(reply_icmp));
  Ipv4Address source{};
  std::copy_n(p.begin() + 12, 4, source.begin());
  // The reply goes to the sender's MAC directly, with no ARP lookup, and reuses the request's IP
  // identification.
  EthernetFrame reply{frame.source, mac_, ethertype::kIpv4, ipv4_packet(ip_, source, reply_icmp, get_be16(p, 4))};
  ++echo_replies_;
  return reply;
}

EthernetFrame arp_request(const dot11::Address& sender_mac, const Ipv4Address& sender_ip, const Ipv4Address& target_ip) {
  std::vector<std::uint8_t> a(kArpBytes, 0);
  put_be16(a, 0, 1);
  put_be16(a, 2, ethertype::kIpv4);
  a[4] = 6;
  a[5] = 4;
  put_be16(a, 6, 1);
  std::copy(sender_mac.begin(), sender_mac.end(), a.begin() + 8);
  std::copy(sender_ip.begin(), sender_ip.end(), a.begin() + 14);
  std::copy(target_ip.begin(), target_ip.end(), a.begin() + 24);
  // Broadcast; the target MAC field stays zero.
  return EthernetFrame{dot11::kBroadcast, sender_mac, ethertype::kArp, std::move(a)};
}

EthernetFrame echo_request(const dot11::Address& source_mac, const Ipv4Address& source_ip,
                           const dot11::Address& destination_mac, const Ipv4Address& destination_ip,
                           std::uint16_t identifier, std::uint16_t sequence, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> icmp(kIcmpHeader, 0);
  icmp[0] = kIcmpEchoRequest;
  put_be16(icmp, 4, identifier);
  put_be16(icmp, 6, sequence);
  icmp.insert(icmp.end(), data.begin(), data.end());
  // Summed after the data is appended, with the checksum field still zero; the IP identification
  // is set to the sequence number.
  put_be16(icmp, 2, internet_checksum(icmp));
  return EthernetFrame{destination_mac, source_mac, ethertype::kIpv4,
                       ipv4_packet(source_ip, destination_ip, icmp, sequence)};
}

}  // namespace sim
