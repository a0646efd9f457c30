/*
 * Tests the configuration record codec. RecordView reads a little-endian header whose word count
 * includes the id word, and Record emits and parses records in the same layout. The helper
 * builders give fixed lengths for words, byte strings, counted text and SSIDs, padding odd byte
 * counts with zeros. The cases cover malformed input, round trips, the length each builder
 * produces, and the special case of the "any" network name.
 */
#include "drivers/core/hw/config_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(RecordView, ReadsLittleEndianHeaderAndWords) {
  // A length of 3 counts the id word plus two data words, so the record spans (3 + 1) * 2 = 8
  // bytes and the last two bytes are left out.
  const Bytes bytes = {0x03, 0x00, 0x20, 0xFD, 0x34, 0x12, 0xCD, 0xAB, 0xEE, 0xEE};
  auto view = core::RecordView::parse(bytes);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->length(), 3);
  EXPECT_EQ(view->id(), 0xFD20);
  EXPECT_EQ(view->data_words(), 2u);
  EXPECT_EQ(view->word(0), 0x1234);
  EXPECT_EQ(view->word(1), 0xABCD);
  EXPECT_EQ(view->word(2), std::nullopt);
  EXPECT_EQ(view->size(), 8u);  // the trailing bytes are not part of the record
}

TEST(RecordView, RejectsWhatCannotBeARecord) {
  // Each of these is either too short for the header or declares more words than the bytes hold.
  // Length 0 is refused because the length must at least cover the id.
  const std::vector<Bytes> bad = {
      {},                                  // empty
      {0x02, 0x00, 0x00},                  // header cut short
      {0x00, 0x00, 0x01, 0xFC},            // length 0: not even the id
      {0x03, 0x00, 0x01, 0xFC, 0x01, 0x02},  // promises two data words, holds one
  };
  for (const Bytes& b : bad) EXPECT_FALSE(core::RecordView::parse(b)) << b.size() << " bytes";
}

TEST(Record, EmitAndParseRoundTrip) {
  const core::Record r{0xFC84, {0x000F, 0xBEEF}};
  const Bytes bytes = r.emit();
  EXPECT_THAT(bytes, ElementsAre(0x03, 0x00, 0x84, 0xFC, 0x0F, 0x00, 0xEF, 0xBE));
  auto back = core::Record::parse(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, r.id);
  EXPECT_EQ(back->data, r.data);
}

// A length counts the id plus the data words. An address of 6 bytes takes 3 words plus the id,
// giving 4. Text is always 32 bytes behind a count word, giving 1 + 1 + 16 = 18, whatever the text
// is.
TEST(Record, LengthsOfTheUsualShapes) {
  const Bytes address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const Bytes key5(5, 0xAA), key13(13, 0xBB);
  struct Case {
    core::Record record;
    std::uint16_t length;
  } cases[] = {
      {core::word_record(0xFC03, 11), 2},
      {core::bytes_record(0xFC01, address), 4},
      {core::bytes_record(0xFC24, key5), 4},   // (5 + 1) / 2 + 1
      {core::bytes_record(0xFC24, key13), 8},  // (13 + 1) / 2 + 1
      {core::text_record(0xFC0E, "station"), 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record.length(), c.length) << std::hex << c.record.id;
    // For every shape, the number of bytes emit writes must equal the size() that the record
    // reports.
    EXPECT_EQ(c.record.emit().size(), c.record.size());
  }
}

TEST(Record, OddByteCountIsPaddedWithZero) {
  const Bytes key = {0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_THAT(core::bytes_record(0xFC25, key).data_bytes(), ElementsAre(1, 2, 3, 4, 5, 0));
}

// A 40-byte name keeps 32 bytes. The count 32 is stored as a little-endian word, so the data is 2
// + 32 = 34 bytes.
TEST(Record, TextIsCountedAndCutAt32Bytes) {
  const std::string long_name(40, 'x');
  const Bytes cut = core::text_record(0xFC0E, long_name).data_bytes();
  ASSERT_EQ(cut.size(), 34u);
  EXPECT_EQ(cut[0], 32);
  EXPECT_EQ(cut[1], 0);
  EXPECT_EQ(std::string(cut.begin() + 2, cut.end()), std::string(32, 'x'));

  // Short text stores its real count, and zeros fill the rest of the 32 bytes.
  const Bytes short_text = core::text_record(0xFC0E, "abc").data_bytes();
  EXPECT_EQ(short_text[0], 3);
  EXPECT_EQ(std::string(short_text.begin() + 2, short_text.begin() + 5), "abc");
  EXPECT_TRUE(std::all_of(short_text.begin() + 5, short_text.end(), [](std::uint8_t b) { return b == 0; }));
}

// "ANY" in any case gives a count of 0, an empty name. Names that are only a prefix of it, or
// start with it, keep their own length.
TEST(Record, AnySsidInAnyCaseAsksForAnyNetwork) {
  for (const char* any : {"ANY", "any", "aNy"}) {
    EXPECT_EQ(core::ssid_record(0xFC02, any).data_bytes()[0], 0) << any;
  }
  for (const char* named : {"AN", "ANYONE", "net"}) {
    const Bytes b = core::ssid_record(0xFC02, named).data_bytes();
    EXPECT_EQ(b[0], std::string(named).size()) << named;
  }
}

}  // namespace
