#include "airmast/session/hex_text.h"

#include <gtest/gtest.h>

namespace {

TEST(IsHexText, LooksAtTheFirstCountCharactersOnly) {
  EXPECT_TRUE(airmast::is_hex_text("09afAF", 6));
  EXPECT_TRUE(airmast::is_hex_text("1aZZ", 2));
  EXPECT_FALSE(airmast::is_hex_text("1g", 2));
  EXPECT_FALSE(airmast::is_hex_text("G1", 2));
  EXPECT_FALSE(airmast::is_hex_text("1", 2));  // shorter than asked
  EXPECT_TRUE(airmast::is_hex_text("", 0));
}

TEST(HexTextToNumber, ReadsMostSignificantFirst) {
  EXPECT_EQ(airmast::hex_text_to_number("1a"), 26u);
  EXPECT_EQ(airmast::hex_text_to_number("FF"), 255u);
  EXPECT_EQ(airmast::hex_text_to_number("DeadBeef"), 0xDEADBEEFu);
  EXPECT_EQ(airmast::hex_text_to_number(""), 0u);
}

TEST(CheckTwoDigitHexEntry, EmptiesOnlyTwoCharacterNonHexTexts) {
  struct Case {
    const char* text;
    bool emptied;
  };
  const Case cases[] = {{"1", false}, {"1G7", false}, {"G1", true}, {"g1", true},
                        {"a1", false}, {"", false},   {"1 ", true}};
  for (const auto& c : cases) {
    platform::RecordingMessageBox boxes;
    std::string text = c.text;
    EXPECT_EQ(airmast::check_two_digit_hex_entry(text, boxes), !c.emptied) << c.text;
    if (c.emptied) {
      EXPECT_EQ(text, "") << c.text;
      ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
      EXPECT_EQ(boxes.shown()[0].text, "Invalid HexDigit");
      EXPECT_EQ(boxes.shown()[0].icon, platform::MessageIcon::kInformation);
    } else {
      EXPECT_EQ(text, c.text);
      EXPECT_TRUE(boxes.shown().empty()) << c.text;
    }
  }
}

}  // namespace
