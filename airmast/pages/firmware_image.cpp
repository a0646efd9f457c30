/*
 * Checks a firmware ELF file and turns it into the image sent to a device. check_version reads the
 * ELF magic, the second program header and the version block behind that segment's offset. build
 * runs that check again, then takes both segments' bytes and lays out the zero block, the second
 * segment and the first, with a checksum over all of it. block slices the image into numbered
 * requests that each also carry the block count, image length and checksum. Each function reports
 * the first fault it meets and stops there.
 */
#include "airmast/pages/firmware_image.h"

#include <algorithm>

#include "airmast/wire/checksum.h"
#include "airmast/wire/wire.h"

namespace airmast {

namespace {

constexpr std::size_t kPhnumOffset = 44;
constexpr std::size_t kSegmentOffsetField = 4;
constexpr std::size_t kSegmentSizeField = 16;

ImageFault check_elf_header(std::span<const std::uint8_t> file) {
  if (file.empty()) return ImageFault::kEmpty;
  if (file.size() < kElfHeaderSize || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') {
    return ImageFault::kElfHeader;
  }
  return ImageFault::kNone;
}

// The segment's bytes, or nothing when any of them lies beyond the file.
std::optional<std::span<const std::uint8_t>> segment_bytes(std::span<const std::uint8_t> file, const Segment& s) {
  // Written as size > file.size() - offset so that offset + size cannot overflow; the first test
  // keeps that subtraction from wrapping.
  if (s.offset > file.size() || s.size > file.size() - s.offset) return std::nullopt;
  return file.subspan(s.offset, s.size);
}

}  // namespace

std::optional<Segment> program_header(std::span<const std::uint8_t> file, unsigned n) {
  if (check_elf_header(file) != ImageFault::kNone) return std::nullopt;
  const unsigned count = get_be16(file, kPhnumOffset);
  // n is 1-based, and header n lies at 52 + (n - 1) * 32, so header 2 starts at byte 84.
  if (n < 1 || n > count) return std::nullopt;
  // The whole table must fit, not just header n: with three headers the file needs at least 52 +
  // 96 = 148 bytes.
  if (kElfHeaderSize + std::size_t{count} * kProgramHeaderSize > file.size()) return std::nullopt;
  const auto header = file.subspan(kElfHeaderSize + (n - 1) * kProgramHeaderSize, kProgramHeaderSize);
  return Segment{get_be32(header, kSegmentOffsetField), get_be32(header, kSegmentSizeField)};
}

VersionCheck check_version(std::span<const std::uint8_t> file, FirmwareVersion device) {
  if (const auto fault = check_elf_header(file); fault != ImageFault::kNone) return {fault, {}};
  const auto second = program_header(file, 2);
  if (!second) return {ImageFault::kProgramHeader2, {}};
  // Widened to 64 bits so that an offset near 2^32 plus 8 and the 4-byte block cannot wrap.
  const std::uint64_t at = std::uint64_t{second->offset} + kVersionBlockOffset;
  if (at + 4 > file.size()) return {ImageFault::kVersionMissing, {}};
  const auto block = file.subspan(static_cast<std::size_t>(at), 4);
  if (block[0] != kVersionMagic[0] || block[1] != kVersionMagic[1]) return {ImageFault::kVersionMagic, {}};
  const FirmwareVersion version{block[2], block[3]};
  // The version comes back with kSameVersion as well, so the caller can name it in its message.
  if (version == device) return {ImageFault::kSameVersion, version};
  return {ImageFault::kNone, version};
}

FirmwareImage::Built FirmwareImage::build(std::span<const std::uint8_t> file, FirmwareVersion device) {
  Built out;
  const VersionCheck checked = check_version(file, device);
  out.fault = checked.fault;
  out.version = checked.version;
  if (out.fault != ImageFault::kNone) return out;

  // check_version has already proved that header 2 exists, so this optional holds a value.
  const auto second = segment_bytes(file, *program_header(file, 2));
  if (!second || second->empty()) {
    out.fault = ImageFault::kSegment2;
    return out;
  }
  const auto first_header = program_header(file, 1);
  if (!first_header) {
    out.fault = ImageFault::kProgramHeader1;
    return out;
  }
  const auto first = segment_bytes(file, *first_header);
  if (!first || first->empty()) {
    out.fault = ImageFault::kSegment1;
    return out;
  }
  // For example, segments of 600000 and 500000 bytes plus the 256 zeros make 1100256, above
  // 1048576, and are refused.
  if (kFirmwareZeroBlock + second->size() + first->size() > kFirmwareBufferSize) {
    out.fault = ImageFault::kTooLarge;
    return out;
  }
  FirmwareImage& image = out.image;
  image.bytes_.assign(kFirmwareZeroBlock, 0);
  image.bytes_.insert(image.bytes_.end(), second->begin(), second->end());
  image.bytes_.insert(image.bytes_.end(), first->begin(), first->end());
  image.checksum_ = message_checksum(image.bytes_);
  image.version_ = checked.version;
  return out;
}

FirmwareBlockRequest FirmwareImage::block(std::uint16_t k) const {
  FirmwareBlockRequest request;
  request.block_count = block_count();
  request.block_number = k;
  request.image_length = length();
  request.image_checksum = checksum_;
  // A k outside 1..block_count() still gets the count, number, length and checksum, with empty
  // data.
  if (k >= 1 && k <= block_count()) {
    // A 1000-byte image has block_count 3; block 3 begins at 960 and ends at min(1000, 1440),
    // holding 40 bytes.
    const std::size_t begin = std::size_t{k - 1u} * kFirmwareBlockData;
    const std::size_t end = std::min(bytes_.size(), begin + kFirmwareBlockData);
    request.data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(begin),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return request;
}

}  // namespace airmast
