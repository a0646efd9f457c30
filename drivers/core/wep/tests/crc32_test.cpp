#include "drivers/core/wep/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

TEST(Crc32, CheckValueOfTheDigitsOneToNine) {
  EXPECT_EQ(crc32(test::bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32({}), 0u);
}

// Every length and start alignment through the 8-byte steps and the byte
// tail, against zlib.
TEST(Crc32, AgreesWithZlibForEveryLengthAndAlignment) {
  const auto data = test::random_bytes(2100, 3);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t n = 0; n <= 70; ++n) {
      const auto piece = std::span(data).subspan(offset, n);
      EXPECT_EQ(crc32(piece), ::crc32(0, piece.data(), static_cast<uInt>(n))) << offset << "+" << n;
    }
  }
  const auto frame = std::span(data).subspan(1, 2099);
  EXPECT_EQ(crc32(frame), ::crc32(0, frame.data(), static_cast<uInt>(frame.size())));
}

TEST(Crc32, ContinuesFromAPreviousValue) {
  const auto data = test::random_bytes(1500, 5);
  for (std::size_t cut : {0u, 1u, 7u, 8u, 13u, 1499u, 1500u}) {
    const auto head = std::span(data).first(cut);
    const auto tail = std::span(data).subspan(cut);
    EXPECT_EQ(crc32(tail, crc32(head)), crc32(data)) << "cut at " << cut;
  }
}

// The fold and the tables are two ways to the same register: every length
// around the fold's block boundaries, every start alignment, any register.
TEST(Crc32, FoldAndTablesAgreeForEveryLengthAlignmentAndRegister) {
  if (!crc32_fold_available()) GTEST_SKIP() << "this processor has no carry-less multiply";
  const auto data = test::random_bytes(1600, 9);
  std::uint32_t reg = 0xFFFFFFFF;
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t n = 0; n <= 300; ++n) {
      const auto piece = std::span(data).subspan(offset, n);
      reg = reg * 2654435761u + static_cast<std::uint32_t>(n);
      ASSERT_EQ(crc32_register_fold(reg, piece), crc32_register_table(reg, piece)) << offset << "+" << n;
    }
  }
  for (std::size_t n : {1024u, 1500u, 1584u}) {
    const auto piece = std::span(data).subspan(3, n);
    EXPECT_EQ(~crc32_register_fold(0xFFFFFFFF, piece), ::crc32(0, piece.data(), static_cast<uInt>(n))) << n;
  }
}

}  // namespace
}  // namespace core
