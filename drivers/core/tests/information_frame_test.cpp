/*
 * Tests the information frame reader and the decoders built on it. InformationFrame::parse checks
 * the frame's word length, which counts the type word, against the bytes read. statistics_counters
 * and link_status_code read fixed contents, and scan_results splits the contents after a two-word
 * head into 31- or 32-word entries. The third argument to information_frame_bytes overrides the
 * length word so that inconsistent frames can be built.
 */
#include "drivers/core/link/information_frame.h"

#include <gtest/gtest.h>

#include "drivers/core/tests/scan_entry_words.h"

namespace core {
namespace {

using test::information_frame_bytes;
using test::scan_result_words;
using test::ScanEntrySetup;

TEST(InformationFrame, LengthMustFitWhatWasRead) {
  // Three bytes cannot hold the frame's header, so parsing fails.
  EXPECT_FALSE(InformationFrame::parse(std::vector<std::uint8_t>{0x02, 0x00, 0x00}).has_value());
  // A length of 0 does not cover even the type word.
  EXPECT_FALSE(InformationFrame::parse(information_frame_bytes(info::kLinkStatus, {1}, 0)).has_value());
  // Claims three words of contents, carries one.
  EXPECT_FALSE(InformationFrame::parse(information_frame_bytes(info::kLinkStatus, {1}, 4)).has_value());
  // Length 2 covers the type word and one content word. The contents are therefore 2 bytes, and
  // the trailing 9 is not part of the frame.
  const auto bytes = information_frame_bytes(info::kLinkStatus, {3, 9}, 2);
  const auto f = InformationFrame::parse(bytes);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->contents().size(), 2u);
  EXPECT_EQ(link_status_code(*f), 3);
}

TEST(InformationFrame, TruncatedStatisticsAndEmptyLinkStatusGiveNothing) {
  std::vector<std::uint16_t> counters(32);
  for (std::size_t i = 0; i < counters.size(); ++i) counters[i] = static_cast<std::uint16_t>(100 + i);
  const auto full_bytes = information_frame_bytes(info::kStatistics, counters);
  const auto full = InformationFrame::parse(full_bytes);
  ASSERT_TRUE(full.has_value());
  const auto values = statistics_counters(*full);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ((*values)[0], 100);
  EXPECT_EQ((*values)[31], 131);

  counters.pop_back();
  // With 31 counters instead of 32 there are no statistics at all, rather than partial ones.
  EXPECT_FALSE(statistics_counters(*InformationFrame::parse(information_frame_bytes(info::kStatistics, counters))));
  EXPECT_FALSE(link_status_code(*InformationFrame::parse(information_frame_bytes(info::kLinkStatus, {}))));
}

TEST(ScanResults, EntriesOfBothSizesAreReadFieldByField) {
  ScanEntrySetup a;
  a.channel = 6;
  a.signal = 55;
  a.bssid = {0x02, 1, 2, 3, 4, 5};
  a.beacon_interval = 200;
  a.capability = 0x0032;
  a.ssid = "lab";
  a.rates = {0x82, 0x84, 0x8B, 0x96};
  ScanEntrySetup b;
  b.ssid = "second";
  // The same two entries are written once as 31-word entries and once as 32-word entries. Every
  // field, rates included, must read back the same in both layouts.
  for (auto [type, words] : {std::pair{info::kScanResults, std::size_t{31}}, {info::kScanResultsWithRates, 32}}) {
    SCOPED_TRACE(words);
    const auto bytes = information_frame_bytes(type, scan_result_words({a, b}, words));
    const auto results = scan_results(*InformationFrame::parse(bytes));
    ASSERT_TRUE(results.has_value());
    EXPECT_FALSE(results->odd_length);
    ASSERT_EQ(results->entries.size(), 2u);
    const ScanEntry& e = results->entries[0];
    EXPECT_EQ(e.channel, 6);
    EXPECT_EQ(e.signal, 55);
    EXPECT_EQ(e.bssid, a.bssid);
    EXPECT_EQ(e.beacon_interval, 200);
    EXPECT_EQ(e.capability, 0x0032);
    EXPECT_EQ(e.ssid, "lab");
    EXPECT_EQ(e.rates, a.rates);
    EXPECT_EQ(results->entries[1].ssid, "second");
  }
}

TEST(ScanResults, OddLengthIsFlaggedAndOnlyWholeEntriesAreRead) {
  auto words = scan_result_words({ScanEntrySetup{}}, 31);
  // One stray word after a whole entry sets odd_length, and the stray word is not read as an
  // entry.
  words.push_back(0x1234);
  const auto bytes = information_frame_bytes(info::kScanResults, words);
  const auto results = scan_results(*InformationFrame::parse(bytes));
  ASSERT_TRUE(results.has_value());
  EXPECT_TRUE(results->odd_length);
  EXPECT_EQ(results->entries.size(), 1u);

  // Nothing but the head: no entries, nothing odd. Shorter than the head: no results at all.
  EXPECT_FALSE(scan_results(*InformationFrame::parse(information_frame_bytes(info::kScanResults, {0, 0})))->odd_length);
  EXPECT_FALSE(scan_results(*InformationFrame::parse(information_frame_bytes(info::kScanResults, {0}))).has_value());
}

TEST(ScanResults, EntryFieldsStayWithinTheEntry) {
  ScanEntrySetup lying;
  lying.ssid = "abc";
  // A declared SSID length of 900 is cut to 32 bytes.
  lying.ssid_length = 900;
  // 14 rate bytes fill a 32-word entry to its end with no terminating zero.
  lying.rates = std::vector<std::uint8_t>(14, 0x96);
  const auto words = scan_result_words({lying, ScanEntrySetup{}}, 32);
  const auto bytes = information_frame_bytes(info::kScanResultsWithRates, words);
  const auto results = scan_results(*InformationFrame::parse(bytes));
  ASSERT_TRUE(results.has_value());
  // The rate list ends at the entry's end even without a zero byte, so the second entry is not
  // read as rates.
  EXPECT_EQ(results->entries[0].ssid.size(), 32u);
  EXPECT_EQ(results->entries[0].rates.size(), 14u);
  // In a 31-word entry the same list is cut two bytes earlier.
  const auto short_words = scan_result_words({lying}, 31);
  const auto short_bytes = information_frame_bytes(info::kScanResults, short_words);
  const auto cut = scan_results(*InformationFrame::parse(short_bytes));
  // The entry is one word (two bytes) shorter, so 14 - 2 = 12 rate bytes remain.
  EXPECT_EQ(cut->entries[0].rates.size(), 12u);
}

}  // namespace
}  // namespace core
