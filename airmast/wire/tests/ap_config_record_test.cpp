/*
 * Tests ApConfigRecord against a 1052-byte image written by hand at explicit offsets. full_record
 * gives each field a distinct value, with multi-byte numbers high byte first. The tests check
 * several things: parse returns each value, and emit reproduces the image byte for byte. Only the
 * exact size parses, and texts stop at their areas while their length fields stay raw. Emit leaves
 * bytes outside any field zero, and range_fault names only the first field out of range.
 */
#include "airmast/wire/ap_config_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace airmast {
namespace {

// A record written out by hand, offset by offset, with values that show a
// swapped byte order or a shifted offset at once.
struct HandRecord {
  // Starts all zero, so any byte not set below stands for a zero field or a gap. at() throws
  // std::out_of_range for an index past 1051.
  std::vector<std::uint8_t> b = std::vector<std::uint8_t>(1052, 0);
  // Each int keeps only its low 8 bits.
  void bytes(std::size_t at, std::initializer_list<int> v) {
    for (int x : v) b.at(at++) = static_cast<std::uint8_t>(x);
  }
  // Copies the characters without a terminating NUL; the zero background ends the text.
  void text(std::size_t at, const char* s) { std::memcpy(&b.at(at), s, std::strlen(s)); }
};

HandRecord full_record() {
  HandRecord r;
  r.bytes(0, {192, 168, 1, 20});                    // manager
  r.bytes(4, {0x00, 0x05});                          // SSID length
  r.text(6, "Koral");
  r.bytes(48, {0x00, 0x00, 0x00, 0x0B});             // channel 11
  r.bytes(52, {0x00, 0x00, 0x00, 0x02});             // master bridge
  r.bytes(56, {10, 0, 0, 7});                        // SMS server
  r.bytes(60, {3, 1});                               // hardware 3, SSID option
  r.bytes(62, {192, 168, 1, 254});                   // address
  r.bytes(66, {255, 255, 255, 0});
  r.bytes(70, {192, 168, 1, 1});
  r.bytes(74, {0x00, 0x60, 0xB3, 0x12, 0x34, 0x56});
  r.bytes(80, {0x00, 0x01});                         // 64-bit WEP
  r.bytes(82, {0x00, 0x03});                         // default key 3
  r.bytes(86, {0x00, 0x02});                         // manual keys
  r.bytes(88, {0x00, 0x06});
  r.text(90, "secret");
  const char* keys[4] = {"01:02:03:04:05", "11:12:13:14:15", "21:22:23:24:25", "31:32:33:34:35"};
  // Four key fields 42 bytes apart, with lengths at 130, 172, 214 and 256 and each text two bytes
  // after its length.
  for (int k = 0; k < 4; ++k) {
    r.bytes(130 + 42 * k, {0x00, 14});
    r.text(132 + 42 * k, keys[k]);
  }
  // The date area runs from 318 to 333 and ends where the firmware version word begins.
  r.text(318, "2002/05/14");
  r.bytes(334, {0x02, 0x04});                        // firmware 2.4
  r.bytes(336, {0x00, 0x07});
  r.text(338, "rom.elf");
  r.bytes(360, {0, 0, 0, 1});                        // DHCP on
  r.bytes(364, {192, 168, 1, 100});
  r.bytes(368, {192, 168, 1, 199});
  r.bytes(372, {192, 168, 1, 2});
  r.bytes(420, {0x00, 0x01, 0x51, 0x80});            // one day
  const char* options[13] = {"100", "1", "false", "true", "2", "3", "100", "1", "2", "1", "2", "5.5", "1234567"};
  // Thirteen 8-byte option areas fill 424 to 527; "1234567" leaves room for its NUL.
  for (int i = 0; i < 13; ++i) r.text(424 + 8 * i, options[i]);
  // Allowed filter: range count at 528, range lows from 532 and highs 24 bytes later at 556. The
  // address count sits at 580, followed by address slots 8 bytes apart from 584.
  r.bytes(528, {0, 0, 0, 1});                        // one allowed range
  r.bytes(532, {0x00, 0x60, 0xB3, 0x00, 0x00, 0x01});
  r.bytes(556, {0x00, 0x60, 0xB3, 0x00, 0x00, 0xFF});
  r.bytes(580, {0, 0, 0, 2});
  r.bytes(584, {0x02, 0, 0, 0, 0, 0xA1});
  r.bytes(592, {0x02, 0, 0, 0, 0, 0xA2});
  // The denied filter repeats that layout 216 bytes further on: 744, 748, 772, 796, and slots from
  // 800.
  r.bytes(744, {0, 0, 0, 1});
  r.bytes(748, {0x04, 1, 1, 1, 1, 1});               // denied range low, slot 0
  r.bytes(772, {0x04, 2, 2, 2, 2, 2});               // denied range high, slot 0
  r.bytes(796, {0, 0, 0, 1});
  // 800 + 8 × 19 = 952 is the twentieth and last slot; the description length follows at 960.
  r.bytes(800 + 8 * 19, {0x06, 9, 9, 9, 9, 9});      // last denied slot
  r.bytes(960, {0x00, 0x04});
  r.text(962, "Hall");
  // Three single bytes sit at 994 to 996. The secret text fills the 11 bytes 997 to 1007, and 1008
  // lies outside it.
  r.bytes(994, {1, 1, 6});                           // SMS on, RADIUS on, secret length
  r.text(997, "s3cr3t");
  r.bytes(1009, {10, 0, 0, 1});                      // RADIUS server, odd offset
  r.bytes(1013, {10, 0, 0, 2});                      // accounting server, odd offset
  r.bytes(1022, {30, 2, 60, 1});                     // Tx period, ReauthMax, quiet, ReAuthEnabled
  r.bytes(1026, {0x0E, 0x10});                       // ReAuth period 3600
  r.bytes(1028, {2, 30, 31});
  r.bytes(1032, {0x00, 0x00, 0x00, 0xB4});           // idle 180
  r.bytes(1036, {10, 1, 1, 1});
  r.bytes(1040, {10, 2, 2, 2});
  r.bytes(1044, {10, 3, 3, 3});
  r.bytes(1048, {5});                                // 80 mW
  return r;
}

TEST(ApConfigRecord, HandBuiltRecordParsesToEveryFieldAndEmitsBackIdentical) {
  const HandRecord hand = full_record();
  const auto r = ApConfigRecord::parse(hand.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->manager_address, (Ipv4Bytes{192, 168, 1, 20}));
  EXPECT_EQ(r->ssid, (LengthText{5, "Koral"}));
  EXPECT_EQ(r->default_channel, 11u);
  EXPECT_EQ(r->ap_type, 2u);
  EXPECT_EQ(r->sms_server, (Ipv4Bytes{10, 0, 0, 7}));
  EXPECT_EQ(r->hardware_version, 3);
  EXPECT_EQ(r->ssid_option, 1);
  EXPECT_EQ(r->ip_address, (Ipv4Bytes{192, 168, 1, 254}));
  EXPECT_EQ(r->subnet_mask, (Ipv4Bytes{255, 255, 255, 0}));
  EXPECT_EQ(r->gateway, (Ipv4Bytes{192, 168, 1, 1}));
  EXPECT_EQ(r->mac, (MacBytes{0x00, 0x60, 0xB3, 0x12, 0x34, 0x56}));
  EXPECT_EQ(r->privacy_invoked, 1);
  EXPECT_EQ(r->wep_default_key, 3);
  EXPECT_EQ(r->porm, 2);
  EXPECT_EQ(r->passphrase, (LengthText{6, "secret"}));
  EXPECT_EQ(r->keys[0], (LengthText{14, "01:02:03:04:05"}));
  EXPECT_EQ(r->keys[3], (LengthText{14, "31:32:33:34:35"}));
  EXPECT_EQ(r->firmware_date, "2002/05/14");
  EXPECT_EQ(r->firmware_version, 0x0204);
  EXPECT_EQ(r->firmware_name, (LengthText{7, "rom.elf"}));
  EXPECT_EQ(r->dhcp_server_use, 1u);
  EXPECT_EQ(r->dhcp_begin, (Ipv4Bytes{192, 168, 1, 100}));
  EXPECT_EQ(r->dhcp_end, (Ipv4Bytes{192, 168, 1, 199}));
  EXPECT_EQ(r->dns_server, (Ipv4Bytes{192, 168, 1, 2}));
  EXPECT_EQ(r->lease_duration, 86400u);
  EXPECT_EQ(r->options[3], "true");
  EXPECT_EQ(r->options[12], "1234567");
  EXPECT_EQ(r->allowed.range_count, 1u);
  EXPECT_EQ(r->allowed.range_high[0], (MacBytes{0x00, 0x60, 0xB3, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(r->allowed.address_count, 2u);
  EXPECT_EQ(r->allowed.addresses[1], (MacBytes{0x02, 0, 0, 0, 0, 0xA2}));
  EXPECT_EQ(r->denied.range_low[0], (MacBytes{0x04, 1, 1, 1, 1, 1}));
  EXPECT_EQ(r->denied.range_high[0], (MacBytes{0x04, 2, 2, 2, 2, 2}));
  EXPECT_EQ(r->denied.addresses[19], (MacBytes{0x06, 9, 9, 9, 9, 9}));
  EXPECT_EQ(r->description, (LengthText{4, "Hall"}));
  EXPECT_EQ(r->sms_server_use, 1);
  EXPECT_EQ(r->radius_server_use, 1);
  EXPECT_EQ(r->secret_length, 6);
  EXPECT_EQ(r->secret, "s3cr3t");
  EXPECT_EQ(r->radius_server, (Ipv4Bytes{10, 0, 0, 1}));
  EXPECT_EQ(r->accounting_server, (Ipv4Bytes{10, 0, 0, 2}));
  EXPECT_EQ(r->tx_period, 30);
  EXPECT_EQ(r->reauth_max, 2);
  EXPECT_EQ(r->quiet_period, 60);
  EXPECT_EQ(r->reauth_enabled, 1);
  EXPECT_EQ(r->reauth_period, 3600);
  EXPECT_EQ(r->max_req, 2);
  EXPECT_EQ(r->supplicant_timeout, 30);
  EXPECT_EQ(r->server_timeout, 31);
  EXPECT_EQ(r->idle_timeout, 180u);
  EXPECT_EQ(r->pass_ip[2], (Ipv4Bytes{10, 3, 3, 3}));
  EXPECT_EQ(r->power_control, 5);
  // An empty string means no field is out of range.
  EXPECT_EQ(r->range_fault(), "");

  const auto out = r->emit();
  // Compares all 1052 bytes, so a field written at a wrong offset, or a nonzero gap, fails here
  // even when every field check above passes.
  EXPECT_TRUE(std::equal(out.begin(), out.end(), hand.b.begin()));
}

TEST(ApConfigRecord, OnlyRecordsOfExactlyTheirLengthParse) {
  // Sizes one byte either side of 1052 are refused, as well as short sizes and a full-frame one.
  for (std::size_t size : {0u, 1u, 1051u, 1053u, 1300u}) {
    EXPECT_FALSE(ApConfigRecord::parse(std::vector<std::uint8_t>(size, 0))) << size;
  }
  // An all-zero image parses even with AP type 0, which range_fault would name; parse does not
  // judge field values.
  EXPECT_TRUE(ApConfigRecord::parse(std::vector<std::uint8_t>(1052, 0)));
}

TEST(ApConfigRecord, TextsStopAtTheirAreasWhateverTheirLengthsSay) {
  HandRecord hand;
  // AP type and channel are set to 1 so that they pass and the SSID length becomes the first fault
  // reported.
  hand.bytes(48, {0, 0, 0, 1});
  hand.bytes(52, {0, 0, 0, 1});
  hand.bytes(4, {0x00, 45});  // SSID length beyond its 40 bytes
  std::memset(&hand.b[6], 'S', 40);
  // Bytes just past an area must not join its text: the 'R' at 46 and the 'Z' at 1008 are left
  // out.
  hand.bytes(46, {'R', 'R'});  // the reserved word after it
  hand.bytes(996, {200});      // secret length beyond its 11 bytes
  std::memset(&hand.b[997], 'k', 11);
  hand.bytes(1008, {'Z'});
  // An option filling all 8 bytes reads as 8 characters and stops before the next option at 432.
  std::memset(&hand.b[424], 'b', 8);  // beacon period without its NUL
  hand.text(432, "3");
  // 0x0100 is 256, yet the text still stops at the 32-byte area from 962 to 993.
  hand.bytes(960, {0x01, 0x00});  // description length 256
  std::memset(&hand.b[962], 'd', 32);
  const auto r = ApConfigRecord::parse(hand.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ssid.length, 45);
  EXPECT_EQ(r->ssid.text, std::string(40, 'S'));
  EXPECT_EQ(r->secret_length, 200);
  EXPECT_EQ(r->secret, std::string(11, 'k'));
  EXPECT_EQ(r->options[0], std::string(8, 'b'));
  EXPECT_EQ(r->options[1], "3");
  EXPECT_EQ(r->description.text, std::string(32, 'd'));
  // Only the SSID is named, although the secret length 200 is also out of range, as the case for
  // 12 below shows.
  EXPECT_EQ(r->range_fault(), "SSID length: 45");
}

TEST(ApConfigRecord, EmitLeavesEveryUnnamedByteZero) {
  ApConfigRecord r;
  // LengthText::of sets length 60 from the text; emit writes that length as given but only 40
  // characters.
  r.ssid = LengthText::of(std::string(60, 'x'));  // longer than its area
  r.firmware_date = std::string(20, 'y');
  // Nine characters for an 8-byte area: the '8' lands at 527 and the '9' is dropped.
  r.options[12] = "123456789";
  r.secret = std::string(15, 'z');
  const auto out = r.emit();
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 60);
  EXPECT_EQ(out[45], 'x');
  EXPECT_EQ(out[46], 0);  // reserved after the SSID area
  EXPECT_EQ(out[333], 'y');
  EXPECT_EQ(out[334], 0);  // firmware version untouched by the date
  EXPECT_EQ(out[527], '8');
  EXPECT_EQ(out[528], 0);  // the filter counts after the last option
  EXPECT_EQ(out[1007], 'z');
  EXPECT_EQ(out[1008], 0);
}

TEST(ApConfigRecord, RangeFaultNamesTheFirstFieldOutsideItsRange) {
  struct Case {
    void (*change)(ApConfigRecord&);
    const char* fault;
  };
  // Each case starts from the fault-free full record. Under privacy 1 a 14-character key passes,
  // as in full_record, and 13 does not. Under privacy 2, a key 1 of 14 characters is refused.
  const Case cases[] = {
      {[](ApConfigRecord& r) { r.ap_type = 4; }, "AP type: 4"},
      {[](ApConfigRecord& r) { r.ap_type = 0; }, "AP type: 0"},
      {[](ApConfigRecord& r) { r.default_channel = 14; }, "Default Channel: 14"},
      {[](ApConfigRecord& r) { r.ssid = LengthText::of(std::string(33, 'a')); }, "SSID length: 33"},
      {[](ApConfigRecord& r) { r.privacy_invoked = 3; }, "PrivacyInvoked: 3"},
      {[](ApConfigRecord& r) { r.privacy_invoked = 1, r.porm = 1, r.passphrase = {}; }, "Passphrase length: 0"},
      {[](ApConfigRecord& r) { r.privacy_invoked = 1, r.porm = 2, r.keys[2].length = 13; }, "Key 3 length: 13"},
      {[](ApConfigRecord& r) { r.privacy_invoked = 2, r.porm = 2, r.keys[0].length = 14; }, "Key 1 length: 14"},
      {[](ApConfigRecord& r) { r.dhcp_server_use = 2; }, "DHCP Server Use: 2"},
      {[](ApConfigRecord& r) { r.secret_length = 12; }, "Shared secret length: 12"},
      {[](ApConfigRecord& r) { r.power_control = 7; }, "Power Control: 7"},
      {[](ApConfigRecord& r) { r.options[4] = "12345678"; }, "CFP Period: no NUL in its area"},
      {[](ApConfigRecord& r) { r.denied.address_count = 21; }, "Denied address count: 21"},
  };
  for (const Case& c : cases) {
    // A fresh parse per case keeps one change from leaking into the next.
    ApConfigRecord r = *ApConfigRecord::parse(full_record().b);
    c.change(r);
    EXPECT_EQ(r.range_fault(), c.fault);
  }
  // 128-bit manual keys use key 1 only: the other three may stay empty.
  ApConfigRecord r = *ApConfigRecord::parse(full_record().b);
  r.privacy_invoked = 2;
  // The other three keys are value-initialized to empty. Key 1 has 38 characters: 13 hex pairs and
  // 12 colons.
  r.keys = {LengthText::of("01:02:03:04:05:06:07:08:09:0A:0B:0C:0D")};
  EXPECT_EQ(r.range_fault(), "");
}

}  // namespace
}  // namespace airmast
