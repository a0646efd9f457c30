/*
 * Builds outgoing frames and checks incoming datagrams against the header's length and checksum.
 * encode_frame needs two header writes because the checksum covers the header itself; check_frame
 * stops at the first fault and fills only what was checked up to that point.
 */
#include "airmast/wire/frame.h"

#include <algorithm>

#include "airmast/wire/checksum.h"

namespace airmast {

std::optional<std::vector<std::uint8_t>> encode_frame(MessageHeader& header, std::span<const std::uint8_t> payload) {
  if (payload.size() > MSG_LEN) return std::nullopt;
  header.length = static_cast<std::uint16_t>(payload.size());
  // The checksum is computed with its own field at zero; the header is then written again carrying
  // the result, and a frame built this way sums to zero in check_frame.
  header.checksum = 0;
  std::vector<std::uint8_t> frame(kHeaderSize + payload.size());
  header.emit(std::span<std::uint8_t, kHeaderSize>(frame.data(), kHeaderSize));
  std::copy(payload.begin(), payload.end(), frame.begin() + kHeaderSize);
  header.checksum = frame_checksum(frame);
  header.emit(std::span<std::uint8_t, kHeaderSize>(frame.data(), kHeaderSize));
  return frame;
}

CheckedFrame check_frame(std::span<const std::uint8_t> datagram) {
  CheckedFrame out;
  const auto header = MessageHeader::parse(datagram);
  // Without a header, `out` keeps its default kNoHeader fault and empty payload.
  if (!header) return out;
  out.header = *header;
  if (header->length > MSG_LEN) {
    out.fault = FrameFault::kOversize;
    return out;
  }
  // A length of 20 gives a 28-byte frame; a 30-byte datagram is checked over its first 28 bytes
  // only.
  const std::size_t frame_size = kHeaderSize + header->length;
  if (datagram.size() < frame_size) {
    out.fault = FrameFault::kTruncated;
    return out;
  }
  const auto frame = datagram.first(frame_size);
  out.computed_checksum = frame_checksum(frame);
  if (out.computed_checksum != 0) {
    out.fault = FrameFault::kBadChecksum;
    return out;
  }
  out.payload = frame.subspan(kHeaderSize);
  // A frame of unknown type still passes its checksum and carries its payload.
  out.fault = is_known_message_type(header->type) ? FrameFault::kNone : FrameFault::kUnknownType;
  return out;
}

}  // namespace airmast
