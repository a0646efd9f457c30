/*
 * Pins down the lenient rules of the address text helpers. In IPv4 and MAC texts, missing parts
 * repeat the last number and each number keeps its low 8 bits. A refused text leaves the
 * destination as it was. The search target is the own address with its last octet replaced by 255.
 */
#include "airmast/wire/address_text.h"

#include <gtest/gtest.h>

namespace {

using airmast::Ipv4Bytes;
using airmast::MacBytes;

struct Ipv4Case {
  const char* text;
  Ipv4Bytes expected;
};

TEST(IpTextToBytes, ReadsFourNumbersWithTheSkipOneSeparatorRule) {
  const Ipv4Case cases[] = {
      {"192.168.1.20", {0xC0, 0xA8, 0x01, 0x14}},
      {"10.0.5", {0x0A, 0x00, 0x05, 0x05}},       // no dot after 5: read again
      {"300.1.2.3", {44, 1, 2, 3}},               // low 8 bits
      {" 1. 2. 3. 4", {1, 2, 3, 4}},              // leading blanks skipped
      {"7", {7, 7, 7, 7}},
      {"1..2", {1, 0, 2, 2}},                     // an empty number reads as 0
      {"255.255.255.255", {255, 255, 255, 255}},  // the longest proper form
  };
  for (const auto& c : cases) {
    // Prefilled with 9s so that any byte the parser failed to write differs from the expected
    // value.
    Ipv4Bytes out{9, 9, 9, 9};
    EXPECT_TRUE(airmast::ip_text_to_bytes(c.text, out)) << c.text;
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(IpTextToBytes, EmptyAndOverlongTextsLeaveTheDestinationAlone) {
  const std::string long_text = "192.168.100.200" + std::string(200, '9');
  for (const std::string& text : {std::string(), std::string("192.168.001.0020"), long_text}) {
    Ipv4Bytes out{9, 8, 7, 6};
    EXPECT_FALSE(airmast::ip_text_to_bytes(text, out)) << text;
    EXPECT_EQ(out, (Ipv4Bytes{9, 8, 7, 6})) << text;
  }
}

TEST(IpBytesToText, FormatsDecimalNumbers) {
  EXPECT_EQ(airmast::ip_bytes_to_text(Ipv4Bytes{0xC0, 0xA8, 0x01, 0x14}), "192.168.1.20");
  EXPECT_EQ(airmast::ip_bytes_to_text(Ipv4Bytes{255, 255, 255, 255}), "255.255.255.255");
  EXPECT_EQ(airmast::ip_bytes_to_text(Ipv4Bytes{0, 0, 0, 0}), "0.0.0.0");
}

TEST(MacText, MixedCaseTextGivesBytesAndBytesGiveUpperCaseText) {
  MacBytes out{};
  ASSERT_TRUE(airmast::mac_text_to_bytes("00:0A:ff:1B:2c:3D", out));
  EXPECT_EQ(out, (MacBytes{0x00, 0x0A, 0xFF, 0x1B, 0x2C, 0x3D}));
  EXPECT_EQ(airmast::mac_bytes_to_text(out), "00:0A:FF:1B:2C:3D");
}

TEST(MacText, ShortTextsRepeatTheLastNumberAndOverlongTextsAreRefused) {
  MacBytes out{};
  ASSERT_TRUE(airmast::mac_text_to_bytes("1:2:3", out));
  EXPECT_EQ(out, (MacBytes{1, 2, 3, 3, 3, 3}));
  ASSERT_TRUE(airmast::mac_text_to_bytes("100:2:3:4:5:6", out));
  EXPECT_EQ(out[0], 0x00);  // 0x100 keeps its low 8 bits

  MacBytes kept{1, 2, 3, 4, 5, 6};
  // Eighteen characters, one more than the 17 of a full MAC text, are refused.
  EXPECT_FALSE(airmast::mac_text_to_bytes("00:0A:FF:1B:2C:3D0", kept));
  EXPECT_FALSE(airmast::mac_text_to_bytes("", kept));
  EXPECT_EQ(kept, (MacBytes{1, 2, 3, 4, 5, 6}));
}

TEST(SearchTarget, IsTheOwnSlash24BroadcastAddress) {
  // The last octet becomes 255 whatever the actual subnet is.
  EXPECT_EQ(airmast::search_target("10.0.0.7"), "10.0.0.255");
  EXPECT_EQ(airmast::search_target("192.168.1.20"), "192.168.1.255");
  EXPECT_EQ(airmast::search_target("127.42.3.1"), "127.42.3.255");
}

}  // namespace
