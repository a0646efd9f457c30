#pragma once
// A host on the far side of an access point (or an ad hoc peer's own stack)
// that answers ARP requests for its address and ICMP echo requests sent to
// it, so that a ping from the station gets its reply. Frames come from the
// air and are untrusted: anything malformed is ignored.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/mac/ethernet.h"

namespace sim {

using Ipv4Address = std::array<std::uint8_t, 4>;

// The Internet checksum (RFC 1071) over `bytes`.
std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes);

class IpHost {
 public:
  IpHost(dot11::Address mac, Ipv4Address ip) : mac_(mac), ip_(ip) {}

  const dot11::Address& mac() const { return mac_; }
  const Ipv4Address& ip() const { return ip_; }

  // The answer to `frame`, if it calls for one.
  std::optional<EthernetFrame> answer(const EthernetFrame& frame);

  std::uint32_t arp_replies() const { return arp_replies_; }
  std::uint32_t echo_replies() const { return echo_replies_; }

 private:
  std::optional<EthernetFrame> answer_arp(const EthernetFrame& frame);
  std::optional<EthernetFrame> answer_ipv4(const EthernetFrame& frame);

  dot11::Address mac_;
  Ipv4Address ip_;
  std::uint32_t arp_replies_ = 0;
  std::uint32_t echo_replies_ = 0;
};

// Frames a station sends to reach such a host, for programs and tests.
EthernetFrame arp_request(const dot11::Address& sender_mac, const Ipv4Address& sender_ip, const Ipv4Address& target_ip);
EthernetFrame echo_request(const dot11::Address& source_mac, const Ipv4Address& source_ip,
                           const dot11::Address& destination_mac, const Ipv4Address& destination_ip,
                           std::uint16_t identifier, std::uint16_t sequence, std::span<const std::uint8_t> data);

}  // namespace sim
