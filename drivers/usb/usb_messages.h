#pragma once
// The messages the USB adapter and its driver exchange over the bulk pipes,
// defined once for both sides. Every message is little-endian 16-bit words and
// begins with its type; the firmware's replies carry bit 15.
//
// To the adapter (bulk OUT):
//   0x0000 frame         the 60-byte transmit descriptor (its status word is
//                        this type, 0), then the payload
//   0x0001 command       code, parameter 0, 1, 2                    10 bytes
//   0x0002 write record  the record (length, id, data)    record size + 2
//   0x0003 read record   2, record id                                6 bytes
//   0x0004 write memory  byte count + 4, address low, high, data
//   0x0005 read memory   byte count, address low, high               8 bytes
// From the adapter (bulk IN):
//   0x8000 information frame (length, type, data)
//   0x8001 command answer: status, response 0, 1, 2
//   0x8002 write-record answer: status
//   0x8003 read-record answer: the record (length, id, data)
//   0x8004 write-memory answer: status
//   0x8005 read-memory answer: byte count, data
//   below 0x8000 with bit 12 clear: a received frame, the 60-byte receive
//   descriptor (its first word the receive status), then the payload.
// Every transfer is rounded up to a multiple of 64 bytes, so that a full-speed
// bulk pipe never needs a zero-length packet; the padding means nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/bytes/byte_order.h"

namespace usb_msg {

// Message space of a read or write buffer.
inline constexpr std::size_t kMessageBytes = 3000;
inline constexpr std::size_t kTransferUnit = 64;
inline constexpr std::size_t kMaxWriteMemoryBytes = 2990;
inline constexpr std::size_t kMaxReadMemoryBytes = 2992;
// A message this short carries nothing and is ignored.
inline constexpr std::size_t kMinimumMessage = 3;

namespace type {
inline constexpr std::uint16_t kFrame = 0x0000;
inline constexpr std::uint16_t kCommand = 0x0001;
inline constexpr std::uint16_t kWriteRecord = 0x0002;
inline constexpr std::uint16_t kReadRecord = 0x0003;
inline constexpr std::uint16_t kWriteMemory = 0x0004;
inline constexpr std::uint16_t kReadMemory = 0x0005;
inline constexpr std::uint16_t kInformation = 0x8000;
inline constexpr std::uint16_t kCommandAnswer = 0x8001;
inline constexpr std::uint16_t kWriteRecordAnswer = 0x8002;
inline constexpr std::uint16_t kReadRecordAnswer = 0x8003;
inline constexpr std::uint16_t kWriteMemoryAnswer = 0x8004;
inline constexpr std::uint16_t kReadMemoryAnswer = 0x8005;
inline constexpr std::uint16_t kAnswerBit = 0x8000;
inline constexpr std::uint16_t kNotAFrameBit = 0x1000;
}  // namespace type

// The answer type a request message is answered with.
constexpr std::uint16_t answer_to(std::uint16_t request) { return static_cast<std::uint16_t>(request | type::kAnswerBit); }

constexpr bool is_received_frame(std::uint16_t first_word) {
  return (first_word & type::kAnswerBit) == 0 && (first_word & type::kNotAFrameBit) == 0;
}

// A status word fails when any of bits 8-14 is set.
constexpr bool status_ok(std::uint16_t status) { return (status & 0x7F00) == 0; }

constexpr std::size_t transfer_length(std::size_t message_length) {
  return (message_length + kTransferUnit - 1) / kTransferUnit * kTransferUnit;
}

inline std::uint16_t word(std::span<const std::uint8_t> m, std::size_t i) { return platform::get_le16(m, i * 2); }
inline void put_word(std::span<std::uint8_t> m, std::size_t i, std::uint16_t v) { platform::put_le16(m, i * 2, v); }

// Builders: each writes its message into `out` and returns the message's
// length, or 0 when it does not fit (nothing is written past `out`).
inline std::size_t words_message(std::span<std::uint8_t> out, std::initializer_list<std::uint16_t> words) {
  if (out.size() < words.size() * 2) return 0;
  std::size_t i = 0;
  for (std::uint16_t w : words) put_word(out, i++, w);
  return words.size() * 2;
}

inline std::size_t command(std::span<std::uint8_t> out, std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                           std::uint16_t p2) {
  return words_message(out, {type::kCommand, code, p0, p1, p2});
}

inline std::size_t read_record(std::span<std::uint8_t> out, std::uint16_t id) {
  return words_message(out, {type::kReadRecord, 2, id});
}

// `record` is the whole record, header included.
inline std::size_t write_record(std::span<std::uint8_t> out, std::span<const std::uint8_t> record) {
  if (record.size() + 2 > out.size() || record.size() + 2 > kMessageBytes) return 0;
  put_word(out, 0, type::kWriteRecord);
  std::copy(record.begin(), record.end(), out.begin() + 2);
  return record.size() + 2;
}

inline std::size_t write_memory(std::span<std::uint8_t> out, std::uint32_t address,
                                std::span<const std::uint8_t> data) {
  if (data.size() > kMaxWriteMemoryBytes || data.size() + 8 > out.size()) return 0;
  words_message(out, {type::kWriteMemory, static_cast<std::uint16_t>(data.size() + 4),
                      static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address >> 16)});
  std::copy(data.begin(), data.end(), out.begin() + 8);
  return data.size() + 8;
}

inline std::size_t read_memory(std::span<std::uint8_t> out, std::uint32_t address, std::size_t bytes) {
  if (bytes > kMaxReadMemoryBytes) return 0;
  return words_message(out, {type::kReadMemory, static_cast<std::uint16_t>(bytes),
                             static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address >> 16)});
}

}  // namespace usb_msg
