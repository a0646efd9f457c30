#include "drivers/core/wep/rc4_schedule_cache.h"

#include <gtest/gtest.h>

#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

using Iv = std::array<std::uint8_t, 3>;

Iv iv_of(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

std::vector<std::uint8_t> stream_of(Rc4State st, std::size_t n = 64) {
  std::vector<std::uint8_t> out(n, 0);
  rc4_apply(st, out);
  return out;
}

std::vector<std::uint8_t> fresh_stream(const Iv& iv, std::span<const std::uint8_t> key) {
  return stream_of(rc4_schedule(iv, key));
}

class Rc4ScheduleCacheTest : public ::testing::Test {
 protected:
  // Looks up and checks the result against a schedule computed from scratch.
  void expect_fresh(const Iv& iv, std::span<const std::uint8_t> key) {
    const Rc4State st = cache.lookup(iv, key);
    EXPECT_EQ(st.i, 0);
    EXPECT_EQ(st.j, 0);
    EXPECT_EQ(stream_of(st), fresh_stream(iv, key));
  }

  Rc4ScheduleCache cache;
  const std::vector<std::uint8_t> key5 = test::hex("0102030405");
  const std::vector<std::uint8_t> key13 = test::hex("a1a2a3a4a5a6a7a8a9aaabacad");
};

TEST_F(Rc4ScheduleCacheTest, RepeatedIvIsScheduledOnceAndGivesTheSameStream) {
  for (int frame = 0; frame < 5; ++frame) expect_fresh(iv_of(0x123456), key13);
  EXPECT_EQ(cache.schedules_run(), 1u);
}

// The state handed out is a copy: running the stream must not disturb the
// cached schedule.
TEST_F(Rc4ScheduleCacheTest, UsingAHandedOutStateLeavesTheCachedOneIntact) {
  Rc4State first = cache.lookup(iv_of(7), key5);
  std::vector<std::uint8_t> junk(500, 0);
  rc4_apply(first, junk);
  expect_fresh(iv_of(7), key5);
  EXPECT_EQ(cache.schedules_run(), 1u);
}

TEST_F(Rc4ScheduleCacheTest, DistinguishesIvKeyAndKeyLength) {
  expect_fresh(iv_of(1), key5);
  expect_fresh(iv_of(2), key5);
  expect_fresh(iv_of(1), key13);
  // Same leading bytes, shorter key: must not match the 13-byte entry.
  expect_fresh(iv_of(1), std::span(key13).first(5));
  EXPECT_EQ(cache.schedules_run(), 4u);
}

TEST_F(Rc4ScheduleCacheTest, EvictsTheLeastRecentlyUsedSchedule) {
  const std::size_t n = Rc4ScheduleCache::entry_count;
  for (std::uint32_t k = 0; k < n; ++k) expect_fresh(iv_of(k), key5);
  expect_fresh(iv_of(0), key5);  // IV 0 becomes the most recent
  ASSERT_EQ(cache.schedules_run(), n);

  expect_fresh(iv_of(100), key5);  // evicts IV 1, the least recent
  expect_fresh(iv_of(0), key5);
  EXPECT_EQ(cache.schedules_run(), n + 1) << "IV 0 should have stayed";
  expect_fresh(iv_of(1), key5);
  EXPECT_EQ(cache.schedules_run(), n + 2) << "IV 1 should have been evicted";
}

// Entries that share a bucket must each be found, and an evicted one must
// leave the others of its bucket reachable.
TEST_F(Rc4ScheduleCacheTest, KeepsEntriesThatShareABucketApart) {
  const std::size_t bucket = Rc4ScheduleCache::bucket_of(iv_of(0), key5);
  std::vector<Iv> same_bucket;
  for (std::uint32_t k = 1; same_bucket.size() < 3; ++k)
    if (Rc4ScheduleCache::bucket_of(iv_of(k), key5) == bucket) same_bucket.push_back(iv_of(k));
  ASSERT_EQ(Rc4ScheduleCache::bucket_of(same_bucket[2], key5), bucket);

  for (const Iv& iv : same_bucket) expect_fresh(iv, key5);
  // Push the first one out with schedules from other buckets.
  for (std::uint32_t k = 0; k < Rc4ScheduleCache::entry_count - 2; ++k) {
    Iv other = iv_of(0x800000 + k);
    if (Rc4ScheduleCache::bucket_of(other, key5) == bucket) other = iv_of(0x900000 + k);
    expect_fresh(other, key5);
    expect_fresh(same_bucket[1], key5);
    expect_fresh(same_bucket[2], key5);
  }
  const auto before = cache.schedules_run();
  expect_fresh(same_bucket[1], key5);
  expect_fresh(same_bucket[2], key5);
  EXPECT_EQ(cache.schedules_run(), before);
  expect_fresh(same_bucket[0], key5);
  EXPECT_EQ(cache.schedules_run(), before + 1);
}

// A long run of IVs against a stream from scratch, the way the transmit and
// receive paths use the cache together.
TEST_F(Rc4ScheduleCacheTest, MixedTrafficAlwaysYieldsTheFreshSchedule) {
  const auto rx_key = test::hex("0f0e0d0c0b");
  for (std::uint32_t frame = 0; frame < 400; ++frame) {
    expect_fresh(iv_of(frame / 11), key13);
    expect_fresh(iv_of((frame * 7919) % 23), rx_key);
  }
}

TEST_F(Rc4ScheduleCacheTest, KeysTooLongToCacheStillGetTheirSchedule) {
  const auto long_key = test::random_bytes(Rc4ScheduleCache::max_key_bytes + 4, 1);
  expect_fresh(iv_of(3), long_key);
  expect_fresh(iv_of(3), long_key);
  EXPECT_EQ(cache.schedules_run(), 2u);
}

}  // namespace
}  // namespace core
