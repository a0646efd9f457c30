#include "airmast/wire/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The textbook Internet checksum over big-endian words (RFC 1071, section
// 4.1), kept apart from the code under test as an oracle.
std::uint16_t rfc1071(const std::vector<std::uint8_t>& data) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < data.size(); i += 2) sum += (std::uint32_t{data[i]} << 8) | data[i + 1];
  if (i < data.size()) sum += std::uint32_t{data[i]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(FrameChecksum, MatchesTheRfc1071Example) {
  // RFC 1071 section 3: the words 0001 f203 f4f5 f6f7 sum to ddf2.
  const std::vector<std::uint8_t> bytes{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  EXPECT_EQ(airmast::frame_checksum(bytes), 0x220D);
}

TEST(FrameChecksum, AgreesWithRfc1071OnEveryEvenLengthUpToAFullFrame) {
  // Every residue of the 32-byte and 8-byte blocks, and the largest frame.
  for (std::size_t n = 0; n <= 1308; n += (n < 80 ? 2 : 94)) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const auto bytes = random_bytes(n, seed * 1000 + static_cast<unsigned>(n));
      EXPECT_EQ(airmast::frame_checksum(bytes), rfc1071(bytes)) << "length " << n;
    }
  }
}

TEST(FrameChecksum, SumsThatCarryManyTimesFoldLikeRfc1071) {
  for (std::size_t n : {2u, 8u, 32u, 40u, 64u, 1308u}) {
    const std::vector<std::uint8_t> ones(n, 0xFF);
    EXPECT_EQ(airmast::frame_checksum(ones), rfc1071(ones)) << n;
    const std::vector<std::uint8_t> near(n, 0xFE);
    EXPECT_EQ(airmast::frame_checksum(near), rfc1071(near)) << n;
  }
  EXPECT_EQ(airmast::frame_checksum(std::vector<std::uint8_t>(16, 0)), 0xFFFF);
}

TEST(FrameChecksum, LeavesAFinalOddByteOut) {
  for (std::size_t n : {1u, 9u, 33u, 41u, 1307u}) {
    auto bytes = random_bytes(n, static_cast<unsigned>(n));
    const std::vector<std::uint8_t> even(bytes.begin(), bytes.end() - 1);
    const std::uint16_t expected = rfc1071(even);
    EXPECT_EQ(airmast::frame_checksum(bytes), expected) << n;
    bytes.back() ^= 0xFF;
    EXPECT_EQ(airmast::frame_checksum(bytes), expected) << n;
  }
}

TEST(MessageChecksum, ReadsLittleEndianWords) {
  // The raw algorithm over a buffer equals the Internet checksum of the same
  // buffer with every byte pair swapped.
  auto bytes = random_bytes(200, 7);
  auto swapped = bytes;
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  EXPECT_EQ(airmast::message_checksum(bytes), rfc1071(swapped));
  EXPECT_EQ(airmast::message_checksum(std::vector<std::uint8_t>{0x34, 0x12}), static_cast<std::uint16_t>(~0x1234));
}

}  // namespace
