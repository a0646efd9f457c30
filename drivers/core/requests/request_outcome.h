#pragma once
// What serving one information request comes to: the status for the stack,
// the bytes written (query) or read (set), and the bytes needed. The helpers
// are the only places that copy an answer into a caller's buffer, so no
// answer is ever written past the length the caller gave.

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/bytes/byte_order.h"
#include "platform/ndis/ndis.h"

namespace core {

struct RequestOutcome {
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
  unsigned done = 0;
  unsigned needed = 0;
};

// Success having used `size` bytes of the caller's buffer.
inline RequestOutcome request_done(std::size_t size) {
  return {NDIS_STATUS_SUCCESS, static_cast<unsigned>(size), static_cast<unsigned>(size)};
}
inline RequestOutcome request_too_short(std::size_t needed) {
  return {NDIS_STATUS_BUFFER_TOO_SHORT, 0, static_cast<unsigned>(needed)};
}
// Any other failure; `needed` says what length would have been taken.
inline RequestOutcome request_failed(NDIS_STATUS status, std::size_t needed = 0) {
  return {status, 0, static_cast<unsigned>(needed)};
}

// Copies `value` to the front of `buffer` when it fits; else too short with
// the value's size.
inline RequestOutcome answer_bytes(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> value) {
  if (buffer.size() < value.size()) return request_too_short(value.size());
  std::copy(value.begin(), value.end(), buffer.begin());
  return request_done(value.size());
}

// A list of identifiers, four bytes each.
inline RequestOutcome answer_oid_list(std::span<std::uint8_t> buffer, std::span<const NDIS_OID> oids) {
  if (buffer.size() < oids.size() * 4) return request_too_short(oids.size() * 4);
  for (std::size_t i = 0; i < oids.size(); ++i) platform::put_le32(buffer, i * 4, oids[i]);
  return request_done(oids.size() * 4);
}

inline RequestOutcome answer_u8(std::span<std::uint8_t> b, std::uint8_t v) { return answer_bytes(b, std::span(&v, 1)); }
inline RequestOutcome answer_u16(std::span<std::uint8_t> b, std::uint16_t v) {
  std::uint8_t bytes[2];
  platform::put_le16(bytes, 0, v);
  return answer_bytes(b, bytes);
}
inline RequestOutcome answer_u32(std::span<std::uint8_t> b, std::uint32_t v) {
  std::uint8_t bytes[4];
  platform::put_le32(bytes, 0, v);
  return answer_bytes(b, bytes);
}

// Little-endian reads and writes of a buffer whose length the caller has checked.
using platform::get_le16;
using platform::get_le32;
using platform::put_le16;
using platform::put_le32;

}  // namespace core
