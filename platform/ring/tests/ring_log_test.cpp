/*
 * Tests RingLog's keeping of only the newest entries, its exact total count, capacity changes and
 * comparison with a vector.
 */
#include "platform/ring/ring_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::RingLog;

TEST(RingLog, KeepsTheLatestEntriesOldestFirstAndCountsEveryOne) {
  RingLog<int> log(3);
  // Seven pushes into three places keep 5, 6 and 7, and 7 - 3 = 4 are counted as dropped.
  for (int i = 1; i <= 7; ++i) log.push_back(i);
  EXPECT_EQ(log, (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(log.front(), 5);
  EXPECT_EQ(log.back(), 7);
  EXPECT_EQ(log.total(), 7u);
  EXPECT_EQ(log.dropped(), 4u);
}

TEST(RingLog, ZeroCapacityKeepsOnlyTheCount) {
  RingLog<std::string> log(0);
  log.push_back("a");
  // Builds "bbb" in place, yet with capacity zero it is only counted.
  log.emplace_back(3, 'b');
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(log.total(), 2u);
}

TEST(RingLog, ShrinkingDropsTheOldestAndGrowingKeepsWhatIsThere) {
  RingLog<int> log(4);
  for (int i = 1; i <= 4; ++i) log.push_back(i);
  log.set_capacity(2);
  EXPECT_EQ(log, (std::vector<int>{3, 4}));
  log.set_capacity(5);
  // After shrinking, the log holds {3, 4}. With room for five, pushing 5 to 8 fills it and then
  // drops 3.
  for (int i = 5; i <= 8; ++i) log.push_back(i);
  EXPECT_EQ(log.entries(), (std::vector<int>{4, 5, 6, 7, 8}));
  EXPECT_EQ(log.total(), 8u);
}

TEST(RingLog, ComparesUnequalToAVectorOfAnotherLengthOrOrder) {
  RingLog<int> log;
  log.push_back(1);
  log.push_back(2);
  EXPECT_FALSE(log == (std::vector<int>{1}));
  // Equal length but another order is unequal.
  EXPECT_FALSE(log == (std::vector<int>{2, 1}));
  EXPECT_FALSE(log == (std::vector<int>{1, 2, 3}));
}

}  // namespace
