#pragma once
// Building a frame for the wire and checking one that arrived. Both sides of
// the protocol use these: the manager's socket and the device emulator.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "airmast/wire/message_header.h"

namespace airmast {

// The header words in network order, then the payload as given. Sets
// `header.length` to the payload's size and `header.checksum` to the frame's
// checksum. Nothing when the payload is longer than MSG_LEN.
std::optional<std::vector<std::uint8_t>> encode_frame(MessageHeader& header, std::span<const std::uint8_t> payload);

enum class FrameFault {
  kNone,
  kNoHeader,     // fewer than 8 bytes arrived
  kOversize,     // length field above MSG_LEN
  kTruncated,    // fewer than 8 + length bytes arrived
  kBadChecksum,
  kUnknownType,  // a checked frame whose code is not in the message table
};

// A datagram as checked. `payload` views the datagram it was made from and
// holds header.length bytes when the fault is kNone or kUnknownType.
struct CheckedFrame {
  FrameFault fault = FrameFault::kNoHeader;
  MessageHeader header;
  std::span<const std::uint8_t> payload;
  // The checksum computed over the received frame (zero when it is right).
  std::uint16_t computed_checksum = 0;
};

// Checks in the order the manager reports them: header, length limit (before
// any payload byte is touched), arrival of the whole frame, checksum, type.
// Bytes beyond 8 + length are not part of the frame and are ignored.
CheckedFrame check_frame(std::span<const std::uint8_t> datagram);

}  // namespace airmast
