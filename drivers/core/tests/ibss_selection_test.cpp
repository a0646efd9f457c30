/*
 * Tests how an ad hoc network is picked and described. ibss_qualifies checks a scan entry against
 * the station's IbssWishes, and choose_ibss picks the index of the best qualifying entry.
 * rate_mask and basic_rate_mask turn rate bytes into mask bits. own_ibss_bssid derives the
 * station's own network address, and parse_beacon reads a beacon body. entries_of writes a
 * scan-results frame into caller-owned storage and parses entries from it.
 */
#include "drivers/core/link/ibss_selection.h"

#include <gtest/gtest.h>

#include "drivers/core/tests/scan_entry_words.h"

namespace core {
namespace {

using test::information_frame_bytes;
using test::scan_result_words;
using test::ScanEntrySetup;

std::vector<ScanEntry> entries_of(const std::vector<ScanEntrySetup>& setups, std::vector<std::uint8_t>& storage) {
  storage = information_frame_bytes(info::kScanResultsWithRates, scan_result_words(setups));
  return scan_results(*InformationFrame::parse(storage))->entries;
}

// The baseline that each case changes in a single field: name "adhoc", rate masks 0xF, and
// preamble mode 0.
IbssWishes wishes() {
  IbssWishes w;
  w.ssid = "adhoc";
  w.supported_rates = 0xF;
  w.tx_rate = 0xF;
  w.preamble_mode = 0;
  return w;
}

struct QualifyCase {
  const char* name;
  std::uint16_t capability;
  std::string_view ssid;
  std::vector<std::uint8_t> rates;
  IbssWishes wishes;
  bool qualifies;
};

TEST(IbssQualifies, NetworkMustMatchModePrivacyPreambleNameAndBasicRates) {
  IbssWishes wep = wishes();
  wep.wep_on = true;
  IbssWishes long_only = wishes();
  long_only.preamble_mode = 1;
  IbssWishes short_only = wishes();
  short_only.preamble_mode = 2;
  IbssWishes any_preamble = wishes();
  any_preamble.preamble_mode = 3;
  IbssWishes slow = wishes();
  slow.tx_rate = 0x3;
  IbssWishes no_11 = wishes();
  no_11.supported_rates = 0x7;

  // A set 0x80 bit marks a rate as basic. basic_1_2 makes 0x02 and 0x04 basic, and basic_11 makes
  // 0x16 basic as well.
  const std::vector<std::uint8_t> basic_1_2 = {0x82, 0x84, 0x0B, 0x16};
  const std::vector<std::uint8_t> basic_11 = {0x82, 0x84, 0x0B, 0x96};
  // Capability 0x0002 is required and 0x0001 refused. The 0x0010 bit must agree with wep_on. Under
  // 0x0020, mode 1 refuses it, mode 2 requires it and mode 3 accepts it. A basic rate outside
  // tx_rate or supported_rates refuses the network, a basic rate without a mask bit (0xAC) is
  // ignored, and the name must match exactly.
  const QualifyCase cases[] = {
      {"plain ad hoc network", 0x0002, "adhoc", basic_1_2, wishes(), true},
      {"an access point", 0x0001, "adhoc", basic_1_2, wishes(), false},
      {"privacy without WEP", 0x0012, "adhoc", basic_1_2, wishes(), false},
      {"no privacy with WEP", 0x0002, "adhoc", basic_1_2, wep, false},
      {"privacy with WEP", 0x0012, "adhoc", basic_1_2, wep, true},
      {"short preamble, long wanted", 0x0022, "adhoc", basic_1_2, long_only, false},
      {"long preamble, long wanted", 0x0002, "adhoc", basic_1_2, long_only, true},
      {"long preamble, short wanted", 0x0002, "adhoc", basic_1_2, short_only, false},
      {"short preamble, any wanted", 0x0022, "adhoc", basic_1_2, any_preamble, true},
      {"another name", 0x0002, "adhocx", basic_1_2, wishes(), false},
      {"a prefix of the name", 0x0002, "adho", basic_1_2, wishes(), false},
      {"basic 11 Mbit/s beyond TxRate", 0x0002, "adhoc", basic_11, slow, false},
      {"basic 11 Mbit/s not supported", 0x0002, "adhoc", basic_11, no_11, false},
      {"11 Mbit/s only offered, slow TxRate", 0x0002, "adhoc", basic_1_2, slow, true},
      {"unknown basic rate is not ours to judge", 0x0002, "adhoc", {0x82, 0xAC}, slow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanEntrySetup setup;
    setup.capability = c.capability;
    setup.ssid = c.ssid;
    setup.rates = c.rates;
    std::vector<std::uint8_t> storage;
    const auto entries = entries_of({setup}, storage);
    EXPECT_EQ(ibss_qualifies(entries[0], c.wishes), c.qualifies);
  }
}

// With the default wishes, channels 1 to 14 pass while 0, 15 and 200 fail. Mask 0x07FF has bits 0
// to 10 set, so channel n needs bit n - 1, and 12 fails.
TEST(IbssQualifies, AChannelWeMayNotTuneToIsNoNetworkOfOurs) {
  IbssWishes first_eleven = wishes();
  first_eleven.channel_mask = 0x07FF;
  const struct {
    std::uint16_t channel;
    IbssWishes wishes;
    bool qualifies;
  } cases[] = {
      {1, wishes(), true},   {14, wishes(), true},       {0, wishes(), false},     {15, wishes(), false},
      {200, wishes(), false}, {11, first_eleven, true}, {12, first_eleven, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    ScanEntrySetup setup;
    setup.channel = c.channel;
    std::vector<std::uint8_t> storage;
    EXPECT_EQ(ibss_qualifies(entries_of({setup}, storage)[0], c.wishes), c.qualifies);
  }
}

// The 90 entry fails on its name. The two entries at 60 tie, and the later one, index 3, wins over
// index 2.
TEST(ChooseIbss, StrongestQualifyingSignalWinsAndTheLaterOfEquals) {
  ScanEntrySetup weak;
  weak.signal = 20;
  ScanEntrySetup strong_but_other_name;
  strong_but_other_name.signal = 90;
  strong_but_other_name.ssid = "elsewhere";
  ScanEntrySetup strong_a;
  strong_a.signal = 60;
  strong_a.bssid = {0x02, 0, 0, 0, 0, 0xA};
  ScanEntrySetup strong_b = strong_a;
  strong_b.bssid = {0x02, 0, 0, 0, 0, 0xB};
  std::vector<std::uint8_t> storage;
  const auto entries = entries_of({weak, strong_but_other_name, strong_a, strong_b, weak}, storage);
  EXPECT_EQ(choose_ibss(entries, wishes()), 3u);

  const auto none = entries_of({strong_but_other_name}, storage);
  EXPECT_FALSE(choose_ibss(none, wishes()).has_value());
}

// 0x02, 0x04, 0x0B and 0x16 map to bits 0 to 3, and 0x0C has no bit. Only 0x82 and 0x8B are basic,
// giving 0x5.
TEST(RateMasks, KnownRatesMapToMaskBitsAndBasicOnesAreSeparated) {
  const std::vector<std::uint8_t> rates = {0x82, 0x04, 0x8B, 0x16, 0x0C};
  EXPECT_EQ(rate_mask(rates), 0xF);
  EXPECT_EQ(basic_rate_mask(rates), 0x5);
}

TEST(OwnIbssBssid, HashOfAddressAndNameBecomesALocalUnicastAddress) {
  // Expected values worked out separately from the hash rule.
  const MacAddress permanent = {0x00, 0x60, 0x1D, 0x12, 0x34, 0x56};
  // Every expected first byte (0x7A, 0xFA, 0x62) has the 0x02 bit set and the 0x01 bit clear,
  // which makes the address locally administered and unicast.
  EXPECT_EQ(own_ibss_bssid(permanent, "adhoc"), (MacAddress{0x7A, 0x52, 0xCD, 0x5C, 0xAF, 0xB6}));
  // A name byte above 0x7F enters the hash sign-extended.
  EXPECT_EQ(own_ibss_bssid(permanent, "caf\xE9"), (MacAddress{0xFA, 0xDB, 0x32, 0x2D, 0x3C, 0x0F}));
  EXPECT_EQ(own_ibss_bssid(permanent, ""), (MacAddress{0x62, 0xA0, 0xE3, 0x1A, 0x75, 0x64}));
}

// Fixed part: 8 zero bytes, a beacon interval of 100 and the capability, both little-endian,
// making 12 bytes before the elements.
std::vector<std::uint8_t> beacon_body(std::vector<std::uint8_t> elements, std::uint16_t capability = 0x0022) {
  std::vector<std::uint8_t> b(8, 0);
  b.push_back(100);
  b.push_back(0);
  b.push_back(static_cast<std::uint8_t>(capability));
  b.push_back(static_cast<std::uint8_t>(capability >> 8));
  b.insert(b.end(), elements.begin(), elements.end());
  return b;
}

TEST(ParseBeacon, ReadsCapabilityNameAndHighestRate) {
  // The elements are the SSID (id 0, 5 bytes), the rates (id 1, 4 bytes) and id 3 with one byte.
  // The highest rate 22 is 0x16, and the basic bit is ignored when comparing.
  const auto body = beacon_body({0, 5, 'a', 'd', 'h', 'o', 'c', 1, 4, 0x82, 0x84, 0x8B, 0x16, 3, 1, 6});
  const auto info = parse_beacon(body);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->capability, 0x0022);
  EXPECT_EQ(info->ssid, "adhoc");
  EXPECT_EQ(info->highest_rate, 22);
}

TEST(ParseBeacon, RatesThisStationDoesNotKnowAreNotTheHighest) {
  // 0x7F (63.5 Mbit/s) would be 635 in 100 kbit/s, more than a byte holds.
  EXPECT_EQ(parse_beacon(beacon_body({1, 3, 0x82, 0xFF, 0x7F}))->highest_rate, 2);
  EXPECT_EQ(parse_beacon(beacon_body({1, 2, 0x6C, 0x7F}))->highest_rate, 0);
  // The rate 0x16 in element 50 also counts, while the unknown 0x30 does not.
  EXPECT_EQ(parse_beacon(beacon_body({1, 1, 0x0B, 50, 2, 0x16, 0x30}))->highest_rate, 22);
}

TEST(ParseBeacon, ElementRunningPastTheBodyOrShortFixedPartIsRefused) {
  // These are refused: an SSID claiming 9 bytes with 2 present, an element id with no length byte,
  // and a body of 11 bytes, shorter than the 12-byte fixed part. A body with no elements is
  // accepted with highest rate 0.
  EXPECT_FALSE(parse_beacon(beacon_body({0, 9, 'a', 'b'})).has_value());
  EXPECT_FALSE(parse_beacon(beacon_body({0})).has_value());
  EXPECT_FALSE(parse_beacon(std::vector<std::uint8_t>(11, 0)).has_value());
  EXPECT_EQ(parse_beacon(beacon_body({}))->highest_rate, 0);
}

}  // namespace
}  // namespace core
