/*
 * Reads and writes the keep-alive reply as big-endian 16-bit words. A reply of 6 or 7 bytes has no
 * alarm bits; 8 or more gives them. emit writes absent alarm bits as 0, so they come back present
 * as 0 on the next parse.
 */
#include "airmast/wire/keepalive_reply.h"

#include "airmast/wire/wire.h"

namespace airmast {

std::optional<KeepAliveReply> KeepAliveReply::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMinSize) return std::nullopt;
  KeepAliveReply out{get_be16(bytes, 0), get_be16(bytes, 2), get_be16(bytes, 4), std::nullopt};
  if (bytes.size() >= kSize) out.alarm_bits = get_be16(bytes, 6);
  return out;
}

std::array<std::uint8_t, KeepAliveReply::kSize> KeepAliveReply::emit() const {
  std::array<std::uint8_t, kSize> out{};
  put_be16(out, 0, link_quality);
  put_be16(out, 2, signal_level);
  put_be16(out, 4, unused);
  put_be16(out, 6, alarm_bits.value_or(0));
  return out;
}

}  // namespace airmast
