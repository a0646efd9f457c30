/*
 * Checks the 916-byte station table: a 16-byte head of four big-endian 32-bit words (first_word,
 * part, third_word, count) followed by 15 entries of 60 bytes each (16 + 15 × 60 = 916). Each
 * entry starts with a MAC, an address, link and signal words, two unused bytes and a 32-bit
 * connected time. station_row and its helpers turn an entry into display text.
 */
#include "airmast/wire/station_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace airmast {
namespace {

TEST(StationTable, HandBuiltTableParsesAndEmitsBackIdentical) {
  std::vector<std::uint8_t> b(916, 0);
  const std::vector<std::uint8_t> head = {0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 2};
  std::copy(head.begin(), head.end(), b.begin());
  const std::vector<std::uint8_t> second = {0x00, 0x60, 0xB3, 0xAA, 0xBB, 0xCC,  // MAC
                                            10, 0, 0, 42,                        // address
                                            0x00, 0x07, 0x00, 0x0F,              // link 7, signal 15
                                            0x00, 0x00,                          // unused
                                            0x00, 0x01, 0x62, 0x8D};             // 90765 s
  // Entry 1 starts at 16 + 60, one 60-byte stride past entry 0.
  std::copy(second.begin(), second.end(), b.begin() + 16 + 60);
  const auto t = StationTable::parse(b);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->first_word, 9u);
  EXPECT_EQ(t->part, 1u);
  EXPECT_EQ(t->third_word, 7u);
  EXPECT_EQ(t->count, 2u);
  EXPECT_EQ(t->entries[1].mac, (MacBytes{0x00, 0x60, 0xB3, 0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(t->entries[1].address, (Ipv4Bytes{10, 0, 0, 42}));
  EXPECT_EQ(t->entries[1].link_quality, 7);
  EXPECT_EQ(t->entries[1].signal_strength, 15);
  EXPECT_EQ(t->entries[1].connected_seconds, 90765u);
  const auto out = t->emit();
  EXPECT_TRUE(std::equal(out.begin(), out.end(), b.begin()));

  // Levels are shown as a share of 15, cut down to a whole percent: 7 × 100 / 15 = 46.67 gives
  // 46%. 90765 s = 86400 + 4365 gives 1 day 01:12:45. The all-zero entry 0 shows its address as
  // N/A.
  EXPECT_EQ(station_row(t->entries[1]),
            (StationRow{"00:60:B3:AA:BB:CC", "10.0.0.42", "46%", "100%", "1 days 01:12:45"}));
  EXPECT_EQ(station_row(t->entries[0]).address, "N/A");
}

TEST(StationTable, WrongLengthsAreNoTable) {
  // Only exactly 916 bytes parse.
  for (std::size_t size : {0u, 915u, 917u}) EXPECT_FALSE(StationTable::parse(std::vector<std::uint8_t>(size))) << size;
}

// used() caps count at 15, the number of entry slots, so count can never index past them.
TEST(StationTable, CountBeyondFifteenUsesFifteen) {
  StationTable t;
  t.count = 20;
  EXPECT_EQ(t.used(), 15u);
  t.count = 0xFFFFFFFF;
  EXPECT_EQ(t.used(), 15u);
}

TEST(StationTable, LevelsAndConnectedTimeAsTheListShowsThem) {
  // Any level above 15 is N/A. 4294967295 s is 49710 days with 23295 s left over, which is
  // 06:28:15.
  const std::pair<std::uint16_t, const char*> levels[] = {{0, "0%"}, {7, "46%"}, {15, "100%"}, {16, "N/A"}, {0xFFFF, "N/A"}};
  for (const auto& [level, text] : levels) EXPECT_EQ(station_level_text(level), text) << level;
  const std::pair<std::uint32_t, const char*> times[] = {
      {0, "0 days 00:00:00"}, {90061, "1 days 01:01:01"}, {86399, "0 days 23:59:59"},
      {4294967295u, "49710 days 06:28:15"}};
  for (const auto& [seconds, text] : times) EXPECT_EQ(connected_time_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace airmast
