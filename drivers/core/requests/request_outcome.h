#pragma once
// What serving one information request comes to: the status for the stack,
// the bytes written (query) or read (set), and the bytes needed. The helpers
// are the only places that copy an answer into a caller's buffer, so no
// answer is ever written past the length the caller gave.

#include <algorithm>
#include <cstdint>
#include <span>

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
  for (std::size_t i = 0; i < oids.size(); ++i) {
    for (std::size_t b = 0; b < 4; ++b) buffer[i * 4 + b] = static_cast<std::uint8_t>(oids[i] >> (8 * b));
  }
  return request_done(oids.size() * 4);
}

template <typename T>
RequestOutcome answer_le(std::span<std::uint8_t> buffer, T value) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return answer_bytes(buffer, bytes);
}
inline RequestOutcome answer_u8(std::span<std::uint8_t> b, std::uint8_t v) { return answer_le(b, v); }
inline RequestOutcome answer_u16(std::span<std::uint8_t> b, std::uint16_t v) { return answer_le(b, v); }
inline RequestOutcome answer_u32(std::span<std::uint8_t> b, std::uint32_t v) { return answer_le(b, v); }

// Little-endian reads of a buffer whose length the caller has checked.
inline std::uint16_t read_le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t read_le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline void write_le16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void write_le32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace core
