#pragma once
// Payloads of the firmware transfer: numbered blocks of at most 480 image
// bytes, each carrying the block count, the image length and the image
// checksum, and the device's acknowledgement of a block. An acknowledgement
// of block 0xFFFF says the device has written the image.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace airmast {

inline constexpr std::size_t kFirmwareBlockData = 480;
inline constexpr std::uint16_t kFirmwareWritten = 0xFFFF;

struct FirmwareBlockRequest {
  static constexpr std::size_t kHeaderSize = 10;
  std::uint16_t block_count = 0;
  std::uint16_t block_number = 0;
  std::uint32_t image_length = 0;
  std::uint16_t image_checksum = 0;
  std::vector<std::uint8_t> data;

  // Nothing when shorter than the 10 header bytes or carrying more than 480
  // data bytes.
  static std::optional<FirmwareBlockRequest> parse(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> emit() const;
};

struct FirmwareBlockReply {
  static constexpr std::size_t kSize = 6;
  std::int32_t status = 0;
  std::uint16_t block_number = 0;

  static std::optional<FirmwareBlockReply> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> emit() const;
};

}  // namespace airmast
