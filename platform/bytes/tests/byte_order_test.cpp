#include "platform/bytes/byte_order.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hand-written layouts: the value 0x12345678 (0xA1B2 for 16 bits) at offset
// 1 of a buffer of guards, so that a write one byte off shows.
TEST(ByteOrder, FieldsSitWhereTheirOrderPutsThem) {
  struct Case {
    const char* name;
    void (*put)(std::span<std::uint8_t>);
    Bytes want;
  };
  const Case cases[] = {
      {"le16", [](std::span<std::uint8_t> b) { platform::put_le16(b, 1, 0xA1B2); }, {0xEE, 0xB2, 0xA1, 0xEE, 0xEE, 0xEE}},
      {"be16", [](std::span<std::uint8_t> b) { platform::put_be16(b, 1, 0xA1B2); }, {0xEE, 0xA1, 0xB2, 0xEE, 0xEE, 0xEE}},
      {"le32", [](std::span<std::uint8_t> b) { platform::put_le32(b, 1, 0x12345678); }, {0xEE, 0x78, 0x56, 0x34, 0x12, 0xEE}},
      {"be32", [](std::span<std::uint8_t> b) { platform::put_be32(b, 1, 0x12345678); }, {0xEE, 0x12, 0x34, 0x56, 0x78, 0xEE}},
  };
  for (const auto& c : cases) {
    Bytes b(6, 0xEE);
    c.put(b);
    EXPECT_EQ(b, c.want) << c.name;
  }
}

TEST(ByteOrder, ReadsTakeTheBytesInTheirOrderWithTheHighBitsIntact) {
  const Bytes b = {0x00, 0xF1, 0xE2, 0xD3, 0xC4, 0x00};
  EXPECT_EQ(platform::get_le16(b, 1), 0xE2F1);
  EXPECT_EQ(platform::get_be16(b, 1), 0xF1E2);
  EXPECT_EQ(platform::get_le32(b, 1), 0xC4D3E2F1u);
  EXPECT_EQ(platform::get_be32(b, 1), 0xF1E2D3C4u);
  // Eight bytes from an odd address, as the frame loops take them.
  const Bytes nine = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
  EXPECT_EQ(platform::load_le64(nine.data() + 1), 0xF807060504030201u);
}

TEST(ByteOrder, AppendingBuildsLittleEndianFieldsInOrder) {
  Bytes out = {0x01};
  platform::append_le16(out, 0xA1B2);
  platform::append_le32(out, 0x12345678);
  EXPECT_EQ(out, (Bytes{0x01, 0xB2, 0xA1, 0x78, 0x56, 0x34, 0x12}));
}

}  // namespace
