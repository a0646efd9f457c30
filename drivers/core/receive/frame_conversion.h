#pragma once
// Received 802.11 data payloads become Ethernet frames: an RFC 1042 or 802.1H
// header in front of the payload is stripped and its type becomes the
// Ethernet II type; anything else stays as it is behind an 802.3 length.
// IPX and AppleTalk ARP travel behind 802.1H; one that comes behind RFC 1042
// was bridged from an 802.3 network and is left as the SNAP frame it was.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "drivers/core/receive/receive_area.h"

namespace core {

inline constexpr std::uint16_t kEtherTypeIpx = 0x8137;
inline constexpr std::uint16_t kEtherTypeAarp = 0x80F3;
inline constexpr std::uint16_t kEtherTypeEapol = 0x888E;

struct PayloadHead {
  // Bytes stripped from the front of the payload: 0 or kSnapHeaderBytes.
  std::uint16_t stripped = 0;
  // The type of a stripped header; none means an 802.3 length goes in the
  // Ethernet header.
  std::optional<std::uint16_t> type;
};

// For payloads the firmware delivered in the clear, from the receive status
// bits. Nothing when the status announces a header the payload is too short
// to hold.
std::optional<PayloadHead> firmware_payload_head(std::uint16_t status, std::span<const std::uint8_t> payload);

// For plaintext decrypted here, from the plaintext's own first bytes.
PayloadHead plaintext_payload_head(std::span<const std::uint8_t> plaintext);

// Destination, source, then the type or, with none, the payload length;
// both big-endian.
std::array<std::uint8_t, kEthernetHeaderBytes> ethernet_header(const MacAddress& destination,
                                                               const MacAddress& source,
                                                               std::optional<std::uint16_t> type,
                                                               std::uint16_t payload_length);

}  // namespace core
