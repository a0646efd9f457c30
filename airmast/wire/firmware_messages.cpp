/*
 * Reads and writes the two firmware transfer payloads. A block request is a 10-byte big-endian
 * header (block count, block number, image length, image checksum) followed by the image bytes; a
 * reply is a 4-byte status word at offset 0 and the acknowledged block number at offset 4.
 */
#include "airmast/wire/firmware_messages.h"

#include "airmast/wire/status_word.h"
#include "airmast/wire/wire.h"

namespace airmast {

std::optional<FirmwareBlockRequest> FirmwareBlockRequest::parse(std::span<const std::uint8_t> bytes) {
  // Accepts 10 to 490 bytes; exactly 10 gives a request with empty data.
  if (bytes.size() < kHeaderSize || bytes.size() > kHeaderSize + kFirmwareBlockData) return std::nullopt;
  FirmwareBlockRequest out;
  out.block_count = get_be16(bytes, 0);
  out.block_number = get_be16(bytes, 2);
  out.image_length = get_be32(bytes, 4);
  out.image_checksum = get_be16(bytes, 8);
  out.data.assign(bytes.begin() + kHeaderSize, bytes.end());
  return out;
}

std::vector<std::uint8_t> FirmwareBlockRequest::emit() const {
  // The size is 10 plus however many data bytes the request holds.
  std::vector<std::uint8_t> out(kHeaderSize + data.size());
  put_be16(out, 0, block_count);
  put_be16(out, 2, block_number);
  put_be32(out, 4, image_length);
  put_be16(out, 8, image_checksum);
  put_bytes(out, kHeaderSize, data);
  return out;
}

std::optional<FirmwareBlockReply> FirmwareBlockReply::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  // Bytes past the sixth are ignored; the block number follows the 4-byte status word.
  return FirmwareBlockReply{*parse_status_word(bytes), get_be16(bytes, 4)};
}

std::array<std::uint8_t, FirmwareBlockReply::kSize> FirmwareBlockReply::emit() const {
  std::array<std::uint8_t, kSize> out{};
  put_bytes(out, 0, emit_status_word(status));
  put_be16(out, 4, block_number);
  return out;
}

}  // namespace airmast
