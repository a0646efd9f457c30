#pragma once
// A firmware ELF file turned into the image a device takes: the checks the
// file must pass, the image (a block of 256 zeros, then the second segment,
// then the first), its checksum and its numbered 480-byte blocks.
//
// Every number in the file is big-endian. The program headers are read one
// after another straight behind the 52-byte ELF header; the version block
// (0xBE 0xAF major minor) lies 8 bytes into the second segment.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "airmast/wire/firmware_messages.h"

namespace airmast {

inline constexpr std::size_t kFirmwareBufferSize = std::size_t{1} << 20;
inline constexpr std::size_t kFirmwareZeroBlock = 256;
inline constexpr std::size_t kElfHeaderSize = 52;
inline constexpr std::size_t kProgramHeaderSize = 32;
inline constexpr std::size_t kVersionBlockOffset = 8;  // into the second segment
inline constexpr std::array<std::uint8_t, 2> kVersionMagic{0xBE, 0xAF};

struct FirmwareVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint16_t word() const { return static_cast<std::uint16_t>(major << 8 | minor); }
  friend bool operator==(const FirmwareVersion&, const FirmwareVersion&) = default;
};

// Which check a file failed, in the order they are made.
enum class ImageFault {
  kNone,
  kEmpty,           // no bytes at all
  kElfHeader,       // shorter than the ELF header, or not 0x7F 'E' 'L' 'F'
  kProgramHeader2,  // fewer than two program headers, or their table beyond the file
  kVersionMissing,  // the version block lies beyond the file
  kVersionMagic,    // it does not start with 0xBE 0xAF
  kSameVersion,     // the device runs this version already
  kSegment2,        // the second segment is not wholly in the file
  kProgramHeader1,
  kSegment1,
  kTooLarge,        // zero block and segments do not fit the 1 MiB buffer
};

struct Segment {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// Program header n (1-based) of `file`; nothing when n is outside
// 1..e_phnum or the table of e_phnum headers does not lie wholly in the file.
std::optional<Segment> program_header(std::span<const std::uint8_t> file, unsigned n);

// The ELF header and the version block only: what can be judged of a file
// before its segments are taken. kNone with `version` set when they pass.
struct VersionCheck {
  ImageFault fault = ImageFault::kNone;
  FirmwareVersion version;
};
VersionCheck check_version(std::span<const std::uint8_t> file, FirmwareVersion device);

class FirmwareImage {
 public:
  // The image as sent: the zero block and both segments, whole.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::uint32_t length() const { return static_cast<std::uint32_t>(bytes_.size()); }
  std::uint16_t checksum() const { return checksum_; }
  FirmwareVersion version() const { return version_; }
  // T / 480 + 1: when T is a multiple of 480 the last block carries no data.
  std::uint16_t block_count() const {
    return static_cast<std::uint16_t>(bytes_.size() / kFirmwareBlockData + 1);
  }
  // Block k, 1..block_count().
  FirmwareBlockRequest block(std::uint16_t k) const;

  struct Built;
  static Built build(std::span<const std::uint8_t> file, FirmwareVersion device);

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint16_t checksum_ = 0;
  FirmwareVersion version_;
};

struct FirmwareImage::Built {
  ImageFault fault = ImageFault::kNone;
  // The file's version (set from kSameVersion on).
  FirmwareVersion version;
  FirmwareImage image;
};

}  // namespace airmast
