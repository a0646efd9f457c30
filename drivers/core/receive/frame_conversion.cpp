#include "drivers/core/receive/frame_conversion.h"

#include <algorithm>

#include "platform/bytes/byte_order.h"

namespace core {

namespace {

constexpr std::array<std::uint8_t, 6> kRfc1042 = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 6> kBridgeTunnel = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8};

std::uint16_t snap_type(std::span<const std::uint8_t> payload) {
  return platform::get_be16(payload, 6);
}

bool stays_behind_rfc1042(std::uint16_t type) { return type == kEtherTypeIpx || type == kEtherTypeAarp; }

PayloadHead decide(bool bridge_tunnel, bool rfc1042, std::span<const std::uint8_t> payload) {
  if (bridge_tunnel) return {kSnapHeaderBytes, snap_type(payload)};
  if (rfc1042) {
    const std::uint16_t type = snap_type(payload);
    if (!stays_behind_rfc1042(type)) return {kSnapHeaderBytes, type};
  }
  return {};
}

bool starts_with(std::span<const std::uint8_t> payload, const std::array<std::uint8_t, 6>& header) {
  return payload.size() >= kSnapHeaderBytes && std::equal(header.begin(), header.end(), payload.begin());
}

}  // namespace

std::optional<PayloadHead> firmware_payload_head(std::uint16_t status, std::span<const std::uint8_t> payload) {
  const bool bridge_tunnel = (status & rx_status::kBridgeTunnel) != 0;
  const bool rfc1042 = (status & rx_status::kRfc1042) != 0;
  if ((bridge_tunnel || rfc1042) && payload.size() < kSnapHeaderBytes) return std::nullopt;
  return decide(bridge_tunnel, rfc1042, payload);
}

PayloadHead plaintext_payload_head(std::span<const std::uint8_t> plaintext) {
  return decide(starts_with(plaintext, kBridgeTunnel), starts_with(plaintext, kRfc1042), plaintext);
}

std::array<std::uint8_t, kEthernetHeaderBytes> ethernet_header(const MacAddress& destination,
                                                               const MacAddress& source,
                                                               std::optional<std::uint16_t> type,
                                                               std::uint16_t payload_length) {
  std::array<std::uint8_t, kEthernetHeaderBytes> h{};
  std::copy(destination.begin(), destination.end(), h.begin());
  std::copy(source.begin(), source.end(), h.begin() + 6);
  const std::uint16_t last = type.value_or(payload_length);
  platform::put_be16(h, 12, last);
  return h;
}

}  // namespace core
