#include "airmast/wire/checksum.h"

#include <array>
#include <vector>

#include "airmast/wire/message_header.h"
#include "platform/bytes/byte_order.h"

namespace airmast {

namespace {

std::uint32_t fold(std::uint32_t sum) {
  sum = (sum & 0xFFFF) + (sum >> 16);
  if (sum >= 0x10000) sum -= 0xFFFF;
  return sum;
}

using platform::get_le16;

}  // namespace

std::uint16_t message_checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t at = 0;
  const std::size_t n = bytes.size();
  while (n - at >= 32) {
    for (std::size_t i = 0; i < 32; i += 2) sum += get_le16(bytes, at + i);
    sum = fold(sum);
    at += 32;
  }
  while (n - at >= 8) {
    for (std::size_t i = 0; i < 8; i += 2) sum += get_le16(bytes, at + i);
    at += 8;
  }
  sum = fold(sum);
  while (n - at >= 2) {
    sum += get_le16(bytes, at);
    at += 2;
  }
  sum = fold(sum);
  return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::uint16_t frame_checksum(std::span<const std::uint8_t> frame) {
  // The devices sum a copy whose header words are in host order and whose
  // payload byte pairs are swapped; both amount to swapping every pair of the
  // travelling frame. An odd last byte stays where it is and is not summed.
  std::array<std::uint8_t, kMaxFrameSize> fixed{};
  std::vector<std::uint8_t> large;
  std::span<std::uint8_t> scratch;
  if (frame.size() <= fixed.size()) {
    scratch = std::span<std::uint8_t>(fixed.data(), frame.size());
  } else {
    large.resize(frame.size());
    scratch = large;
  }
  for (std::size_t i = 0; i + 1 < frame.size(); i += 2) {
    scratch[i] = frame[i + 1];
    scratch[i + 1] = frame[i];
  }
  if (frame.size() % 2 != 0) scratch[frame.size() - 1] = frame[frame.size() - 1];
  return message_checksum(scratch);
}

}  // namespace airmast
