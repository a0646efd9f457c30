/*
 * Tests how received payloads are mapped onto Ethernet framing. firmware_payload_head takes the
 * header kind from status bits, and plaintext_payload_head recognises it from the bytes
 * themselves. Each reports how many bytes to strip and, when stripped, the type to carry.
 * ethernet_header then builds the 14-byte header from the two addresses and either that type or a
 * length.
 */
#include "drivers/core/receive/frame_conversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace core {
namespace {

// Ten bytes: the AA AA 03 SNAP prefix, a three-byte organisation code ending in oui_last, a
// big-endian type, and two payload bytes.
std::vector<std::uint8_t> snap(std::uint8_t oui_last, std::uint16_t type) {
  return {0xAA, 0xAA, 0x03, 0x00, 0x00, oui_last, static_cast<std::uint8_t>(type >> 8),
          static_cast<std::uint8_t>(type), 0x45, 0x00};
}

struct FirmwareCase {
  const char* name;
  std::uint16_t status;
  std::vector<std::uint8_t> payload;
  std::uint16_t stripped;
  std::optional<std::uint16_t> type;
};

// With only the RFC 1042 bit, IPX and AARP keep their 8-byte header (stripped 0, no type). The
// bridge-tunnel bit strips it for every type and takes precedence when both bits are set.
TEST(FirmwarePayloadHead, StripsTheHeaderTheStatusAnnouncesExceptBridgedIpxAndAarp) {
  const FirmwareCase cases[] = {
      {"RFC 1042 IP becomes Ethernet II", rx_status::kRfc1042, snap(0x00, 0x0800), 8, 0x0800},
      {"RFC 1042 IPX keeps its SNAP header", rx_status::kRfc1042, snap(0x00, 0x8137), 0, std::nullopt},
      {"RFC 1042 AARP keeps its SNAP header", rx_status::kRfc1042, snap(0x00, 0x80F3), 0, std::nullopt},
      {"802.1H IPX becomes Ethernet II", rx_status::kBridgeTunnel, snap(0xF8, 0x8137), 8, 0x8137},
      {"802.1H wins over RFC 1042", rx_status::kBridgeTunnel | rx_status::kRfc1042, snap(0xF8, 0x80F3), 8, 0x80F3},
      {"no header bit: 802.3 as it is", 0, snap(0x00, 0x0800), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto head = firmware_payload_head(c.status, c.payload);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->stripped, c.stripped);
    EXPECT_EQ(head->type, c.type);
  }
}

// The payload is 7 bytes, one short of the 8-byte header a status bit announces, so it is refused.
// With no bit set nothing is stripped, so the length does not matter.
TEST(FirmwarePayloadHead, AnnouncedHeaderLongerThanThePayloadIsRefused) {
  const std::vector<std::uint8_t> short_payload = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08};
  EXPECT_FALSE(firmware_payload_head(rx_status::kRfc1042, short_payload).has_value());
  EXPECT_FALSE(firmware_payload_head(rx_status::kBridgeTunnel, short_payload).has_value());
  EXPECT_TRUE(firmware_payload_head(0, short_payload).has_value());
}

// Only the standard organisation code (00 00 00) and the bridge-tunnel one (00 00 F8) count as a
// header. IPX under 00 00 00 is still left alone.
TEST(PlaintextPayloadHead, RecognisesTheHeaderFromThePlaintextItself) {
  EXPECT_EQ(plaintext_payload_head(snap(0xF8, 0x8137)).type, 0x8137);
  EXPECT_EQ(plaintext_payload_head(snap(0x00, 0x0806)).type, 0x0806);
  EXPECT_EQ(plaintext_payload_head(snap(0x00, 0x0806)).stripped, 8);
  EXPECT_EQ(plaintext_payload_head(snap(0x00, 0x8137)).stripped, 0);
  // Another organisation code is payload, not a header of ours.
  EXPECT_EQ(plaintext_payload_head(snap(0x0C, 0x0800)).stripped, 0);
  const std::vector<std::uint8_t> tiny = {0xAA, 0xAA, 0x03};
  // Fewer than 8 bytes cannot hold the header, so nothing is stripped.
  EXPECT_EQ(plaintext_payload_head(tiny).stripped, 0);
}

// Bytes 12 and 13 hold the type big-endian, or the given length when there is no type; for
// example, 0x05DC is written as 05 DC.
TEST(EthernetHeader, CarriesTheTypeOrElseThePayloadLengthBigEndian) {
  const MacAddress dst = {1, 2, 3, 4, 5, 6};
  const MacAddress src = {7, 8, 9, 10, 11, 12};
  const auto typed = ethernet_header(dst, src, 0x0800, 1234);
  EXPECT_EQ((std::array<std::uint8_t, 14>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x08, 0x00}), typed);
  const auto counted = ethernet_header(dst, src, std::nullopt, 0x05DC);
  EXPECT_EQ(counted[12], 0x05);
  EXPECT_EQ(counted[13], 0xDC);
}

}  // namespace
}  // namespace core
