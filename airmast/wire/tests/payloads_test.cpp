/*
 * Checks the byte layouts of the session, search, keep-alive, configuration and firmware payloads
 * at fixed offsets, and round-trips each through emit and parse. Every type pairs a static parse
 * that returns an empty optional on a bad length or bad field with an emit that writes the same
 * layout. Multi-byte fields are big-endian, except the status word, which is little-endian.
 * Password fields are a 2-byte count followed by a 40-byte text area.
 */
#include <gtest/gtest.h>

#include <vector>

#include "airmast/wire/firmware_messages.h"
#include "airmast/wire/keepalive_reply.h"
#include "airmast/wire/local_config_request.h"
#include "airmast/wire/search_reply_record.h"
#include "airmast/wire/session_requests.h"
#include "airmast/wire/status_word.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies n bytes starting at offset at. The caller keeps at + n within the container.
template <typename Container>
Bytes slice(const Container& c, std::size_t at, std::size_t n) {
  return Bytes(c.begin() + static_cast<std::ptrdiff_t>(at), c.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Top byte 0x80 gives INT32_MIN. Any negative value means failure and zero counts as success. A
// 3-byte input is refused.
TEST(StatusWord, IsALittleEndianSignedNumberAndNegativeMeansFailure) {
  struct Case {
    Bytes bytes;
    std::int32_t value;
    bool success;
  };
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1, false},
      {{0x00, 0x00, 0x00, 0x80}, INT32_MIN, false},
      {{0x00, 0x00, 0x00, 0x00}, 0, true},
      {{0x01, 0x00, 0x00, 0x00}, 1, true},
  };
  for (const auto& c : cases) {
    const auto value = airmast::parse_status_word(c.bytes);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, c.value);
    EXPECT_EQ(airmast::status_succeeded(*value), c.success);
    const auto back = airmast::emit_status_word(c.value);
    EXPECT_EQ(Bytes(back.begin(), back.end()), c.bytes);
  }
  EXPECT_FALSE(airmast::parse_status_word(Bytes{0, 0, 0}));
}

// Layout: own address at 0–3, then a password field with its count at 4–5 and a 40-byte text area
// at 6–45. Past the 8 text bytes the area is zero, so bytes 14–45 are 32 zeros.
TEST(LoginRequest, HoldsTheOwnAddressThenALengthAndAZeroFilledPassword) {
  const airmast::LoginRequest request{{192, 168, 1, 20}, {"secret12"}};
  const auto bytes = request.emit();
  EXPECT_EQ(slice(bytes, 0, 4), (Bytes{192, 168, 1, 20}));
  EXPECT_EQ(slice(bytes, 4, 2), (Bytes{0, 8}));
  EXPECT_EQ(slice(bytes, 6, 8), (Bytes{'s', 'e', 'c', 'r', 'e', 't', '1', '2'}));
  EXPECT_EQ(slice(bytes, 14, 32), Bytes(32, 0));
  const auto parsed = airmast::LoginRequest::parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->password.text, "secret12");
  EXPECT_EQ(parsed->own_address, request.own_address);
}

// The field is a 2-byte count plus 40 bytes of text. A count of 41 is refused and 40 is accepted.
// Emitting a 60-character text writes a count of 40 and only the first 40 characters.
// password_length_valid accepts 8 to 39 characters.
TEST(PasswordField, RefusesACountBeyondItsAreaAndCutsAnOverlongText) {
  Bytes field(42, 'x');
  field[0] = 0;
  field[1] = 41;
  EXPECT_FALSE(airmast::PasswordField::parse(field));
  field[1] = 40;
  ASSERT_TRUE(airmast::PasswordField::parse(field));
  EXPECT_EQ(airmast::PasswordField::parse(field)->text, std::string(40, 'x'));

  Bytes out(42, 0xEE);
  airmast::PasswordField{std::string(60, 'p')}.emit(out);
  EXPECT_EQ(slice(out, 0, 2), (Bytes{0, 40}));
  EXPECT_EQ(slice(out, 2, 40), Bytes(40, 'p'));
  EXPECT_TRUE(airmast::password_length_valid("12345678"));
  EXPECT_FALSE(airmast::password_length_valid("1234567"));
  EXPECT_TRUE(airmast::password_length_valid(std::string(39, 'a')));
  EXPECT_FALSE(airmast::password_length_valid(std::string(40, 'a')));
}

// The old field covers bytes 4–45 and the new field 46–87, with its text starting at 48. That
// makes 88 bytes, so 87 are refused.
TEST(ChangePasswordRequest, CarriesOldThenNewPasswordFields) {
  const airmast::ChangePasswordRequest request{{10, 0, 0, 7}, {"oldpassw"}, {"newpassword"}};
  const auto bytes = request.emit();
  EXPECT_EQ(slice(bytes, 4, 2), (Bytes{0, 8}));
  EXPECT_EQ(slice(bytes, 46, 2), (Bytes{0, 11}));
  EXPECT_EQ(bytes[48], 'n');
  const auto parsed = airmast::ChangePasswordRequest::parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->old_password.text, "oldpassw");
  EXPECT_EQ(parsed->new_password.text, "newpassword");
  EXPECT_FALSE(airmast::ChangePasswordRequest::parse(slice(bytes, 0, 87)));
}

TEST(SearchRequest, IsTheOwnAddressThenTheMagicBytes) {
  const auto bytes = airmast::SearchRequest{{10, 0, 0, 7}}.emit();
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{0x0A, 0x00, 0x00, 0x07, 0xA5, 0xA5, 0xF9, 0xF9}));
  EXPECT_TRUE(airmast::SearchRequest::parse(bytes));
  // A last magic byte of 0xF8 instead of 0xF9 makes parse fail.
  EXPECT_FALSE(airmast::SearchRequest::parse(Bytes{10, 0, 0, 7, 0xA5, 0xA5, 0xF9, 0xF8}));
}

// Words are big-endian, so 0x005C is 92 and 0x009A is 154. The third word is not checked here. An
// 8-byte body carries the alarm word, a 6-byte body leaves it empty, and 5 bytes are refused.
TEST(KeepAliveReply, ReadsThreeWordsAndTheAlarmWordWhenPresent) {
  const auto full = airmast::KeepAliveReply::parse(Bytes{0x00, 0x5C, 0x00, 0x9A, 0x12, 0x34, 0x00, 0x03});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->link_quality, 92);
  EXPECT_EQ(full->signal_level, 154);
  EXPECT_EQ(full->alarm_bits, std::optional<std::uint16_t>(3));
  const auto old = airmast::KeepAliveReply::parse(Bytes{0x00, 0x10, 0x00, 0x20, 0, 0});
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->alarm_bits);
  EXPECT_FALSE(airmast::KeepAliveReply::parse(Bytes{0, 1, 0, 2, 0}));
}

airmast::SearchReplyRecord sample_record() {
  airmast::SearchReplyRecord record;
  record.address = {192, 168, 2, 5};
  record.subnet_mask = {255, 255, 255, 0};
  record.gateway = {192, 168, 2, 1};
  record.set_ssid("lobby");
  record.channel = 6;
  record.mac = {0x00, 0x0A, 0xFF, 0x1B, 0x2C, 0x3D};
  return record;
}

// Address at 0, mask at 4, gateway at 8, SSID count at 12 and text from 14. The 32-bit channel is
// at 56 and the MAC at 60–65. The record is 72 bytes, so 71 are refused.
TEST(SearchReplyRecord, LaysFieldsOutAtTheirOffsets) {
  const auto bytes = sample_record().emit();
  EXPECT_EQ(slice(bytes, 0, 4), (Bytes{192, 168, 2, 5}));
  EXPECT_EQ(slice(bytes, 4, 4), (Bytes{255, 255, 255, 0}));
  EXPECT_EQ(slice(bytes, 8, 4), (Bytes{192, 168, 2, 1}));
  EXPECT_EQ(slice(bytes, 12, 2), (Bytes{0, 5}));
  EXPECT_EQ(slice(bytes, 14, 5), (Bytes{'l', 'o', 'b', 'b', 'y'}));
  EXPECT_EQ(slice(bytes, 56, 4), (Bytes{0, 0, 0, 6}));
  EXPECT_EQ(slice(bytes, 60, 6), (Bytes{0x00, 0x0A, 0xFF, 0x1B, 0x2C, 0x3D}));
  const auto parsed = airmast::SearchReplyRecord::parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->ssid(), "lobby");
  EXPECT_FALSE(airmast::SearchReplyRecord::parse(slice(bytes, 0, 71)));
}

// parse accepts any SSID count and channel, and is_valid then demands a count of 1–39 and a
// channel of 1–14. The value 0x01000006 shows that all four channel bytes are compared, not just
// the low one. ssid() never returns more than 40 bytes, even with a count of 0xFFFF.
TEST(SearchReplyRecord, ValidOnlyWithSsidLength1To39AndChannel1To14) {
  struct Case {
    std::uint16_t ssid_length;
    std::uint32_t channel;
    bool valid;
  };
  const Case cases[] = {{0, 6, false},  {1, 6, true},  {39, 6, true}, {40, 6, false}, {0xFFFF, 6, false},
                        {5, 0, false},  {5, 1, true},  {5, 14, true}, {5, 15, false}, {5, 0x01000006, false}};
  for (const auto& c : cases) {
    auto bytes = sample_record().emit();
    bytes[12] = static_cast<std::uint8_t>(c.ssid_length >> 8);
    bytes[13] = static_cast<std::uint8_t>(c.ssid_length);
    bytes[56] = static_cast<std::uint8_t>(c.channel >> 24);
    bytes[57] = static_cast<std::uint8_t>(c.channel >> 16);
    bytes[58] = static_cast<std::uint8_t>(c.channel >> 8);
    bytes[59] = static_cast<std::uint8_t>(c.channel);
    const auto parsed = airmast::SearchReplyRecord::parse(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->is_valid(), c.valid) << c.ssid_length << " " << c.channel;
    EXPECT_LE(parsed->ssid().size(), 40u);
  }
}

// Layout: own address 0–3, magic 4–7, password field 8–49, MAC 50–55, two zero bytes at 56, new
// address 58, mask, gateway 66, SSID count 70 with text from 72, and the 32-bit channel at 112.
TEST(LocalConfigRequest, LaysFieldsOutAtTheirOffsetsAndRoundTrips) {
  airmast::LocalConfigRequest request;
  request.own_address = {192, 168, 1, 20};
  request.password = {"password1"};
  request.mac = {1, 2, 3, 4, 5, 6};
  request.new_address = {192, 168, 1, 30};
  request.new_subnet_mask = {255, 255, 255, 0};
  request.new_gateway = {192, 168, 1, 1};
  request.ssid = "office";
  request.channel = 11;
  const auto bytes = request.emit();
  EXPECT_EQ(slice(bytes, 4, 4), (Bytes{0xA5, 0xA5, 0xF9, 0xF9}));
  EXPECT_EQ(slice(bytes, 8, 2), (Bytes{0, 9}));
  EXPECT_EQ(slice(bytes, 50, 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(slice(bytes, 56, 2), (Bytes{0, 0}));
  EXPECT_EQ(slice(bytes, 58, 4), (Bytes{192, 168, 1, 30}));
  EXPECT_EQ(slice(bytes, 66, 4), (Bytes{192, 168, 1, 1}));
  EXPECT_EQ(slice(bytes, 70, 2), (Bytes{0, 6}));
  EXPECT_EQ(slice(bytes, 112, 4), (Bytes{0, 0, 0, 11}));
  const auto parsed = airmast::LocalConfigRequest::parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->ssid, "office");
  EXPECT_EQ(parsed->password.text, "password1");
  EXPECT_EQ(parsed->new_subnet_mask, request.new_subnet_mask);

  auto bad_ssid = bytes;
  // Byte 71 is the low byte of the SSID count. A count of 41 fails parse here, unlike
  // SearchReplyRecord, which parses and leaves the check to is_valid.
  bad_ssid[71] = 41;
  EXPECT_FALSE(airmast::LocalConfigRequest::parse(bad_ssid));
  auto bad_magic = bytes;
  bad_magic[7] = 0;
  EXPECT_FALSE(airmast::LocalConfigRequest::parse(bad_magic));
}

TEST(FirmwareMessages, BlockRequestAndReplyRoundTrip) {
  // The 10-byte head holds two words (3 and 2), a 32-bit image length of 960 = 0x3C0 and a word
  // 0xBEEF. The 480 data bytes follow, giving 490 in total.
  airmast::FirmwareBlockRequest block{3, 2, 960, 0xBEEF, Bytes(480, 0x42)};
  const auto bytes = block.emit();
  ASSERT_EQ(bytes.size(), 490u);
  EXPECT_EQ(slice(bytes, 0, 10), (Bytes{0, 3, 0, 2, 0, 0, 0x03, 0xC0, 0xBE, 0xEF}));
  const auto parsed = airmast::FirmwareBlockRequest::parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->image_length, 960u);
  EXPECT_EQ(parsed->data.size(), 480u);
  // A 491-byte body is refused, and so is a 9-byte body that is shorter than the head.
  EXPECT_FALSE(airmast::FirmwareBlockRequest::parse(Bytes(491, 0)));
  EXPECT_FALSE(airmast::FirmwareBlockRequest::parse(Bytes(9, 0)));

  // A status of -1 and block 0xFFFF emit six 0xFF bytes. Parsed back, block 0xFFFF equals
  // kFirmwareWritten.
  const auto reply = airmast::FirmwareBlockReply{-1, 0xFFFF}.emit();
  EXPECT_EQ(Bytes(reply.begin(), reply.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  const auto back = airmast::FirmwareBlockReply::parse(reply);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, -1);
  EXPECT_EQ(back->block_number, airmast::kFirmwareWritten);
}

}  // namespace
