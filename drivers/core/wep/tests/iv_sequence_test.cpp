#include "drivers/core/wep/iv_sequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace core {
namespace {

// Frame numbers (1-based) on which the IV differs from the previous frame's.
std::vector<int> frames_with_new_iv(IvSequence& seq, int frames) {
  std::vector<int> changes;
  auto last = seq.current();
  for (int f = 1; f <= frames; ++f) {
    const auto iv = seq.next_frame();
    if (iv != last) changes.push_back(f);
    last = iv;
  }
  return changes;
}

TEST(IvSequence, RepeatFactorPerWepFactor) {
  EXPECT_EQ(iv_repeat_factor(0), 1);
  EXPECT_EQ(iv_repeat_factor(1), 10);
  EXPECT_EQ(iv_repeat_factor(2), 50);
  EXPECT_EQ(iv_repeat_factor(3), 100);
}

TEST(IvSequence, NewIvEveryFactorPlusOneFrames) {
  struct Case {
    std::uint16_t wep_factor;
    std::vector<int> changes;
  };
  const Case cases[] = {
      {0, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32}},
      {1, {11, 22, 33}},
      {2, {}},
  };
  for (const auto& c : cases) {
    IvSequence seq(0x00123456, iv_repeat_factor(c.wep_factor));
    EXPECT_EQ(frames_with_new_iv(seq, 33), c.changes) << "WEPFactor " << c.wep_factor;
  }
  IvSequence hundred(5, iv_repeat_factor(3));
  EXPECT_EQ(frames_with_new_iv(hundred, 202), (std::vector<int>{101, 202}));
}

TEST(IvSequence, IvSpellsTheCounterAndWrapsAt24Bits) {
  IvSequence seq(0x12345678, 1);
  EXPECT_EQ(seq.current(), (std::array<std::uint8_t, 3>{0x34, 0x56, 0x78}));
  seq.next_frame();
  EXPECT_EQ(seq.next_frame(), (std::array<std::uint8_t, 3>{0x34, 0x56, 0x79}));

  IvSequence top(0x00FFFFFF, 1);
  top.next_frame();
  EXPECT_EQ(top.next_frame(), (std::array<std::uint8_t, 3>{0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace core
