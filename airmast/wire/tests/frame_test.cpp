/*
 * Tests framing through encode_frame and check_frame. A frame is an 8-byte header of four
 * big-endian words (type, length, checksum, flags) followed by the payload. encode_frame fills in
 * the header's length and checksum and returns no frame when the payload is too long. check_frame
 * reports exactly one FrameFault for each datagram and, on success, returns the header and a view
 * of the payload.
 */
#include "airmast/wire/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "airmast/wire/checksum.h"

namespace {

using airmast::FrameFault;
using airmast::MessageHeader;

// Builds a frame with a zero length and checksum and flag word 1, which encode_frame fills in. A
// failed encode is recorded by EXPECT_TRUE and yields an empty vector, so callers that go on to
// index the frame first assert its size.
std::vector<std::uint8_t> encode(std::uint16_t type, const std::vector<std::uint8_t>& payload) {
  MessageHeader header{type, 0, 0, 1};
  auto frame = airmast::encode_frame(header, payload);
  EXPECT_TRUE(frame.has_value());
  return frame.value_or(std::vector<std::uint8_t>{});
}

// The expected bytes show MSG_SEARCH_REQ is 0x0029 on the wire. The checksum word sits at bytes
// 4–5 and is left out of its own sum.
TEST(EncodeFrame, WritesBigEndianHeaderWordsAndThePayloadAsGiven) {
  MessageHeader header{airmast::MSG_SEARCH_REQ, 0, 0, 1};
  const std::vector<std::uint8_t> payload{0x0A, 0x00, 0x00, 0x07, 0xA5, 0xA5, 0xF9, 0xF9};
  const auto frame = airmast::encode_frame(header, payload);
  ASSERT_TRUE(frame);
  // Checksum worked by hand: 0029+0008+0001+0A00+0007+A5A5+F9F9 = 1A9D7,
  // folded A9D8, complement 5627.
  const std::vector<std::uint8_t> expected{0x00, 0x29, 0x00, 0x08, 0x56, 0x27, 0x00, 0x01,
                                           0x0A, 0x00, 0x00, 0x07, 0xA5, 0xA5, 0xF9, 0xF9};
  EXPECT_EQ(*frame, expected);
  // encode_frame writes the length and checksum back into the caller's header as well as into the
  // bytes.
  EXPECT_EQ(header.length, 8);
  EXPECT_EQ(header.checksum, 0x5627);
}

// 1300 is the largest payload encode_frame accepts.
TEST(EncodeFrame, AcceptsMsgLenAndRefusesOneMore) {
  MessageHeader header{airmast::MSG_FW_BLOCK_REQ, 0, 0, 1};
  EXPECT_TRUE(airmast::encode_frame(header, std::vector<std::uint8_t>(1300, 0x11)));
  EXPECT_FALSE(airmast::encode_frame(header, std::vector<std::uint8_t>(1301, 0x11)));
}

// The lengths cover empty, odd and even payloads and the 1300-byte limit, and each frame must come
// out exactly 8 + n bytes long.
TEST(CheckFrame, AcceptsWhatEncodeFrameBuildsAtEveryLength) {
  for (std::size_t n : {0u, 1u, 2u, 7u, 46u, 1052u, 1299u, 1300u}) {
    std::vector<std::uint8_t> payload(n);
    for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto frame = encode(airmast::MSG_GET_CONFIG_RSP, payload);
    ASSERT_EQ(frame.size(), 8 + n);
    const auto checked = airmast::check_frame(frame);
    EXPECT_EQ(checked.fault, FrameFault::kNone) << n;
    EXPECT_EQ(checked.header.type, airmast::MSG_GET_CONFIG_RSP);
    EXPECT_EQ(checked.header.length, n);
    EXPECT_EQ(std::vector<std::uint8_t>(checked.payload.begin(), checked.payload.end()), payload);
  }
}

TEST(CheckFrame, AnEmptyFramesChecksumCoversItsHeader) {
  auto frame = encode(airmast::MSG_KEEPALIVE_REQ, {});
  ASSERT_EQ(frame.size(), 8u);
  // Byte 7 is the low byte of the flag word. With no payload, only the header words feed the
  // checksum, so this one flipped bit must still be caught.
  frame[7] ^= 0x02;  // the flag word
  EXPECT_EQ(airmast::check_frame(frame).fault, FrameFault::kBadChecksum);
}

TEST(CheckFrame, AnOddPayloadsLastByteIsNotCovered) {
  auto frame = encode(airmast::MSG_STATION_LIST_RSP, {1, 2, 3, 4, 5});
  // The last byte of a 5-byte payload is outside the checksum, just as frame_checksum leaves a
  // final odd byte out. Flipping the byte before it must be caught.
  frame.back() ^= 0xFF;
  EXPECT_EQ(airmast::check_frame(frame).fault, FrameFault::kNone);
  frame[frame.size() - 2] ^= 0x01;
  EXPECT_EQ(airmast::check_frame(frame).fault, FrameFault::kBadChecksum);
}

TEST(CheckFrame, OneWrongChecksumBitIsReportedWithBothValues) {
  auto frame = encode(airmast::MSG_LOGIN_RSP, {0, 0, 0, 0});
  // The checksum word at bytes 4–5, read big-endian.
  const std::uint16_t good = static_cast<std::uint16_t>((frame[4] << 8) | frame[5]);
  frame[5] ^= 0x01;
  const auto checked = airmast::check_frame(frame);
  EXPECT_EQ(checked.fault, FrameFault::kBadChecksum);
  // On a checksum fault, header.checksum holds the received value and computed_checksum holds the
  // recalculated one. The payload view is left empty.
  EXPECT_EQ(checked.header.checksum, good ^ 0x01);
  EXPECT_NE(checked.computed_checksum, 0);
  EXPECT_TRUE(checked.payload.empty());
}

// Each datagram lives in a vector of exactly its size, so the sanitizer
// build catches any read beyond what arrived.
TEST(CheckFrame, RefusesDatagramsThatAreTooLongTooShortOrUnknown) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> datagram;
    FrameFault fault;
  };
  // Writes only the type and length words. The checksum word stays zero, so these cases expect the
  // size faults ahead of any checksum fault.
  auto with_length = [](std::uint16_t length, std::size_t bytes_present) {
    std::vector<std::uint8_t> d(bytes_present, 0);
    d[0] = 0;
    d[1] = airmast::MSG_GET_CONFIG_RSP;
    d[2] = static_cast<std::uint8_t>(length >> 8);
    d[3] = static_cast<std::uint8_t>(length);
    return d;
  };
  // Built by encode_frame, so its checksum is right and only the type is wrong.
  auto unknown = encode(99, {1, 2});
  const Case cases[] = {
      {"empty", {}, FrameFault::kNoHeader},
      {"seven bytes", std::vector<std::uint8_t>(7, 0), FrameFault::kNoHeader},
      {"length 1301, header only", with_length(1301, 8), FrameFault::kOversize},
      {"length 0xFFFF", with_length(0xFFFF, 8), FrameFault::kOversize},
      {"length 1300, header only", with_length(1300, 8), FrameFault::kTruncated},
      {"length 10, nine bytes of payload", with_length(10, 17), FrameFault::kTruncated},
      {"unknown type 99", unknown, FrameFault::kUnknownType},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(airmast::check_frame(c.datagram).fault, c.fault) << c.what;
  }
}

// Bytes past the length field's count are ignored rather than refused, and the payload stops at
// the stated length.
TEST(CheckFrame, BytesBeyondTheLengthFieldAreNotPartOfTheFrame) {
  auto frame = encode(airmast::MSG_LOGIN_RSP, {1, 0, 0, 0});
  frame.insert(frame.end(), {0xDE, 0xAD, 0xBE});
  const auto checked = airmast::check_frame(frame);
  EXPECT_EQ(checked.fault, FrameFault::kNone);
  EXPECT_EQ(checked.payload.size(), 4u);
}

TEST(CheckFrame, ALengthOf1300IsAccepted) {
  const auto frame = encode(airmast::MSG_STATION_LIST_RSP, std::vector<std::uint8_t>(1300, 0xA5));
  EXPECT_EQ(airmast::check_frame(frame).fault, FrameFault::kNone);
}

TEST(MessageTypes, KnowsTheTableAndNothingElse) {
  int known = 0;
  // Scans all 65536 type values. Exactly 31 are known, and the list below names each of them.
  for (int type = 0; type <= 0xFFFF; ++type) known += airmast::is_known_message_type(static_cast<std::uint16_t>(type));
  EXPECT_EQ(known, 31);
  for (std::uint16_t type : {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 21, 23, 24, 25, 26, 27, 28, 29, 30, 32, 41, 42, 43,
                             44, 46, 47, 48, 51, 52, 53, 54}) {
    EXPECT_TRUE(airmast::is_known_message_type(type)) << type;
  }
  EXPECT_EQ(airmast::message_type_name(airmast::MSG_SET_CONFIG_RSP), "MSG_SET_CONFIG_RSP");
}

}  // namespace
