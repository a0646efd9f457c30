// A firmware ELF file made by hand, cut into the image a device takes: the
// exact blocks and the exact checksum, worked out here independently.

#include <gtest/gtest.h>

#include <numeric>

#include "airmast/pages/firmware_image.h"
#include "airmast/pages/tests/elf_bytes.h"

namespace airmast::testing {
namespace {

// One's-complement sum of the bytes read as little-endian 16-bit words (a
// last odd byte left out), complemented: the image checksum, computed the
// plain way instead of in folded blocks.
std::uint16_t independent_checksum(const Bytes& b) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) sum += b[i] | (b[i + 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

TEST(FirmwareImage, AHandMadeFileIsCutIntoTheExactBlocksWithTheExactChecksum) {
  // 256 + 600 + 301 = 1157 bytes: blocks of 480, 480 and 197.
  const HandElf elf = hand_elf(3, 1, 600, 301);
  const auto built = FirmwareImage::build(elf.file, {2, 4});
  ASSERT_EQ(built.fault, ImageFault::kNone);
  const FirmwareImage& image = built.image;

  Bytes expected(256, 0);
  expected.insert(expected.end(), elf.file.begin() + elf.seg2_offset, elf.file.begin() + elf.seg2_offset + 600);
  expected.insert(expected.end(), elf.file.begin() + elf.seg1_offset, elf.file.begin() + elf.seg1_offset + 301);
  ASSERT_EQ(image.bytes(), expected);
  EXPECT_EQ(image.length(), 1157u);
  EXPECT_EQ(image.version(), (FirmwareVersion{3, 1}));
  // The version block sits 8 bytes into the second segment, behind the zeros.
  EXPECT_EQ(Bytes(expected.begin() + 264, expected.begin() + 268), (Bytes{0xBE, 0xAF, 3, 1}));

  const std::uint16_t sum = independent_checksum(expected);
  EXPECT_EQ(image.checksum(), sum);
  ASSERT_EQ(image.block_count(), 3);
  const std::size_t sizes[] = {480, 480, 197};
  Bytes joined;
  for (std::uint16_t k = 1; k <= 3; ++k) {
    const Bytes payload = image.block(k).emit();
    ASSERT_EQ(payload.size(), 10 + sizes[k - 1]) << k;
    // count, number, length, checksum: all big-endian.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 10),
              (Bytes{0, 3, 0, static_cast<std::uint8_t>(k), 0, 0, 0x04, 0x85, static_cast<std::uint8_t>(sum >> 8),
                     static_cast<std::uint8_t>(sum & 0xFF)}))
        << k;
    joined.insert(joined.end(), payload.begin() + 10, payload.end());
  }
  EXPECT_EQ(joined, expected);
}

TEST(FirmwareImage, AnImageOfWholeBlocksEndsWithAnEmptyBlock) {
  // 256 + 400 + 304 = 960: blocks of 480, 480 and 0.
  const auto built = FirmwareImage::build(hand_elf(3, 0, 400, 304).file, {2, 4});
  ASSERT_EQ(built.fault, ImageFault::kNone);
  EXPECT_EQ(built.image.length(), 960u);
  ASSERT_EQ(built.image.block_count(), 3);
  EXPECT_EQ(built.image.block(1).data.size(), 480u);
  EXPECT_EQ(built.image.block(2).data.size(), 480u);
  EXPECT_TRUE(built.image.block(3).data.empty());
  // An odd length leaves the last byte out of the checksum.
  auto odd = FirmwareImage::build(hand_elf(3, 0, 400, 305).file, {2, 4});
  Bytes bytes = odd.image.bytes();
  ASSERT_EQ(bytes.size() % 2, 1u);
  bytes.pop_back();
  EXPECT_EQ(odd.image.checksum(), independent_checksum(bytes));
}

TEST(FirmwareImage, BadFilesAreRefusedAtTheCheckTheyFail) {
  const HandElf good = hand_elf(3, 1, 600, 300);
  auto with = [&](auto change) {
    HandElf e = good;
    change(e);
    return e.file;
  };
  struct Case {
    const char* name;
    Bytes file;
    ImageFault fault;
  };
  const std::vector<Case> cases = {
      {"empty", {}, ImageFault::kEmpty},
      {"not ELF", with([](HandElf& e) { e.file[1] = 'X'; }), ImageFault::kElfHeader},
      {"cut inside the ELF header", Bytes(good.file.begin(), good.file.begin() + 40), ImageFault::kElfHeader},
      {"no program headers", with([](HandElf& e) { be16(e.file, 44, 0); }), ImageFault::kProgramHeader2},
      {"one program header", with([](HandElf& e) { be16(e.file, 44, 1); }), ImageFault::kProgramHeader2},
      {"more program headers than the file holds", with([](HandElf& e) { be16(e.file, 44, 0x4000); }),
       ImageFault::kProgramHeader2},
      {"cut inside the program headers", Bytes(good.file.begin(), good.file.begin() + 100),
       ImageFault::kProgramHeader2},
      {"version block beyond the file", with([](HandElf& e) { be32(e.file, 84 + 4, e.file.size() - 6); }),
       ImageFault::kVersionMissing},
      {"no version magic", with([](HandElf& e) { e.file[e.seg2_offset + 8] = 0xBF; }), ImageFault::kVersionMagic},
      {"the device's own version", hand_elf(2, 4, 600, 300).file, ImageFault::kSameVersion},
      {"second segment beyond the file", with([](HandElf& e) { be32(e.file, 84 + 16, 601); }),
       ImageFault::kSegment2},
      {"first segment beyond the file", with([](HandElf& e) { be32(e.file, 52 + 4, e.file.size() - 10); }),
       ImageFault::kSegment1},
      {"first segment empty", with([](HandElf& e) { be32(e.file, 52 + 16, 0); }), ImageFault::kSegment1},
      {"truncated file", Bytes(good.file.begin(), good.file.end() - 1), ImageFault::kSegment2},
  };
  for (const Case& c : cases) {
    const auto built = FirmwareImage::build(c.file, {2, 4});
    EXPECT_EQ(built.fault, c.fault) << c.name;
    EXPECT_TRUE(built.image.bytes().empty()) << c.name;
  }
}

TEST(FirmwareImage, SegmentsAboveTheOneMebibyteBufferAreRefused) {
  // Two overlapping segments of a 600 KiB file: 1.2 MB of image.
  HandElf e = hand_elf(3, 1, 600 * 1024, 16);
  be32(e.file, 52 + 4, 0);
  be32(e.file, 52 + 16, 600 * 1024);
  EXPECT_EQ(FirmwareImage::build(e.file, {2, 4}).fault, ImageFault::kTooLarge);
  // Exactly the buffer is taken: 256 + seg2 + seg1 = 1 MiB.
  const auto full = FirmwareImage::build(hand_elf(3, 1, 1024, (1u << 20) - 256 - 1024).file, {2, 4});
  ASSERT_EQ(full.fault, ImageFault::kNone);
  EXPECT_EQ(full.image.length(), 1u << 20);
  EXPECT_EQ(full.image.block_count(), 2185);
  EXPECT_EQ(full.image.block(2185).data.size(), 256u);
}

}  // namespace
}  // namespace airmast::testing
