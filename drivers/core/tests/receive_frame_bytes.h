/*
 * Builds the byte image of a firmware receive buffer for tests. `received_frame_bytes` starts from
 * a zeroed vector of descriptor plus payload and writes each setup field at its `frame_desc`
 * offset. 16-bit fields are little-endian, except the 802.3 length or type, which is big-endian.
 * The payload follows the descriptor. `snap_payload` builds such a payload with a SNAP header in
 * front.
 */
#pragma once
// Receive buffers as the firmware fills them (descriptor, then payload), for
// tests that hand frames to the driver.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "drivers/core/receive/receive_descriptor.h"

namespace core::test {

struct ReceivedFrameSetup {
  std::uint16_t status = 0;
  std::uint16_t frame_control = frame_control::kDataType;
  MacAddress address1{};
  MacAddress address2{};
  MacAddress address3{};
  std::uint16_t sequence_control = 0;
  MacAddress destination{};
  MacAddress source{};
  std::uint16_t length_or_type = 0;
  std::vector<std::uint8_t> payload;
  // The data length the descriptor claims; the payload's size when unset.
  std::optional<std::uint16_t> data_length;
};

inline std::vector<std::uint8_t> received_frame_bytes(const ReceivedFrameSetup& s) {
  // Zero-filled, so any field the setup leaves at its default reads as zero.
  std::vector<std::uint8_t> b(frame_desc::kBytes + s.payload.size(), 0);
  auto put16 = [&b](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(frame_desc::kStatus, s.status);
  put16(frame_desc::kFrameControl, s.frame_control);
  std::copy(s.address1.begin(), s.address1.end(), b.begin() + frame_desc::kAddress1);
  std::copy(s.address2.begin(), s.address2.end(), b.begin() + frame_desc::kAddress2);
  std::copy(s.address3.begin(), s.address3.end(), b.begin() + frame_desc::kAddress3);
  put16(frame_desc::kSequenceControl, s.sequence_control);
  // An explicit `data_length` lets a test claim more or fewer bytes than the payload holds.
  put16(frame_desc::kDataLength, s.data_length.value_or(static_cast<std::uint16_t>(s.payload.size())));
  std::copy(s.destination.begin(), s.destination.end(), b.begin() + frame_desc::kDestination);
  std::copy(s.source.begin(), s.source.end(), b.begin() + frame_desc::kSource);
  // Big-endian, unlike the descriptor words above it.
  b[frame_desc::kLengthOrType] = static_cast<std::uint8_t>(s.length_or_type >> 8);
  b[frame_desc::kLengthOrType + 1] = static_cast<std::uint8_t>(s.length_or_type);
  std::copy(s.payload.begin(), s.payload.end(), b.begin() + frame_desc::kBytes);
  return b;
}

// An RFC 1042 (oui_last 0x00) or 802.1H (0xF8) header, the type, then `data`.
inline std::vector<std::uint8_t> snap_payload(std::uint16_t type, const std::vector<std::uint8_t>& data,
                                              std::uint8_t oui_last = 0x00) {
  // Eight bytes of header: a 6-byte SNAP prefix and the 2-byte type. For example, type 0x0800 with
  // the default gives AA AA 03 00 00 00 08 00.
  std::vector<std::uint8_t> p(8 + data.size());
  const std::uint8_t head[8] = {0xAA, 0xAA, 0x03, 0x00, 0x00, oui_last, static_cast<std::uint8_t>(type >> 8),
                                static_cast<std::uint8_t>(type)};
  std::copy(std::begin(head), std::end(head), p.begin());
  std::copy(data.begin(), data.end(), p.begin() + 8);
  return p;
}

}  // namespace core::test
