/*
 * Tests how koralhost's options become the simulated access point, and which option values the
 * parser refuses. options_of parses arguments through command_line and expects no refusal. The
 * fixture hands access_point_wish and the keyword store to sim::access_point_for.
 */
#include "apps/koralhost/air_setup.h"

#include <gtest/gtest.h>

#include "apps/common/tests/refusal.h"
#include "apps/koralhost/host_options.h"
#include "drivers/core/wep/wep_keys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

koralhost::Options options_of(const std::vector<std::string>& args) {
  koralhost::Options options;
  const auto app = koralhost::command_line(options);
  EXPECT_EQ(koral_cli::refusal(*app, args), std::nullopt);
  return options;
}

struct AccessPointFromOptions : ::testing::Test {
  // A clock fixed at time zero, so the firmware's output does not depend on when the test runs.
  sim::MacFirmware firmware{[] { return platform::TimePoint{0}; }};
  sim::AccessPointConfig ap(const std::vector<std::string>& args) {
    const koralhost::Options options = options_of(args);
    return sim::access_point_for(koralhost::access_point_wish(options), sim::keyword_store(options.keywords), firmware);
  }
};

TEST_F(AccessPointFromOptions, TakesTheStationsSsidUnlessItAsksForAny) {
  EXPECT_EQ(ap({"SSID=office"}).ssid, "office");
  // "aNy" in any letter case is taken as the wildcard and yields the default SSID.
  EXPECT_EQ(ap({"SSID=aNy"}).ssid, "KORALNET");
  EXPECT_EQ(ap({}).ssid, "KORALNET");
  // `--ap-ssid` wins over the station's SSID keyword.
  EXPECT_EQ(ap({"SSID=office", "--ap-ssid", "lab"}).ssid, "lab");
  EXPECT_EQ(ap({"--ap-channel", "11"}).channel, 11);
  EXPECT_FALSE(ap({"SSID=office"}).privacy);
}

TEST_F(AccessPointFromOptions, WepKeysAreTheOnesTheKeywordsSpell) {
  // The 20 hex digits split into two 5-byte keys, and the third slot stays all zero.
  // DefaultKeyId=2 gives tx_key 1, so the keyword counts from one.
  const auto hex = ap({"WepReq=1", "DefaultKeys=0102030405A1A2A3A4A5", "DefaultKeyId=2"});
  EXPECT_TRUE(hex.privacy);
  EXPECT_EQ(hex.keys[0], (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(hex.keys[1], (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
  EXPECT_EQ(hex.keys[2], Bytes(5, 0));
  EXPECT_EQ(hex.tx_key, 1);

  // A pass phrase picks its own keys and default key, as the driver does.
  const auto phrase = ap({"WepReq=6", "EsarHpsSap=koral pass phrase"});
  // 17 is the length of the phrase; 13 asks for 13-byte keys.
  const auto expected = core::keys_from_pass_phrase(
      std::span(reinterpret_cast<const std::uint8_t*>("koral pass phrase"), 17), 13);
  ASSERT_EQ(phrase.keys[0].size(), 13u);
  EXPECT_TRUE(std::equal(phrase.keys[0].begin(), phrase.keys[0].end(), expected.keys[0].begin()));
  // value_or(99) makes a missing default key fail the comparison instead of matching.
  EXPECT_EQ(phrase.tx_key, expected.default_key_index.value_or(99));

  const auto given = ap({"--ap-key", "0a0b0c0d0e"});
  EXPECT_TRUE(given.privacy);
  // A single `--ap-key` fills every key slot with the same bytes.
  for (const auto& key : given.keys) EXPECT_EQ(key, (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x0E}));
}

TEST(KoralhostAirOptions, BadValuesAreRefused) {
  // Each entry is out of range or malformed: a channel outside 1 to 14, a key that is not 5 or 13
  // bytes of hex, an SSID of 0 or 33 characters, pings outside 0 to 1000, or `--capture` with no
  // file.
  const std::vector<std::string> cases[] = {
      {"--ap-channel", "15"},
      {"--ap-channel", "0"},
      {"--ap-key", "01020304"},
      {"--ap-key", "0102030405060708090A0B0C0Z"},
      {"--ap-ssid", std::string(33, 'x')},
      {"--ap-ssid", ""},
      {"--pings", "-1"},
      {"--pings", "1001"},
      {"--capture"},
  };
  for (const auto& args : cases) {
    koralhost::Options options;
    const auto app = koralhost::command_line(options);
    const auto problem = koral_cli::refusal(*app, args);
    ASSERT_TRUE(problem.has_value()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    // The refusal message must name the offending option.
    EXPECT_NE(problem->find(args[0]), std::string::npos) << *problem;
  }
  // The accepted side: 26 hex digits make a 13-byte key, `-p` and `-w` are the short forms, and
  // `--drop-at=2` is read as 2.0.
  const auto o = options_of({"--ap-key=0102030405060708090A0B0C0D", "-p", "7", "-w", "air.pcap", "--drop-at=2"});
  EXPECT_EQ(o.ap_key, "0102030405060708090A0B0C0D");
  EXPECT_EQ(o.pings, 7);
  EXPECT_EQ(o.capture, "air.pcap");
  EXPECT_EQ(o.drop_at, 2.0);
}

}  // namespace
