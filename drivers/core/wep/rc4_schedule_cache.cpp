#include "drivers/core/wep/rc4_schedule_cache.h"

#include <algorithm>

namespace core {

static_assert(Rc4ScheduleCache::entry_count == 9 && Rc4ScheduleCache::bucket_count == 36);
static_assert(Rc4ScheduleCache::entry_count < 0xFF, "entry indices are bytes");

Rc4ScheduleCache::Rc4ScheduleCache() {
  bucket_heads_.fill(none);
  for (std::size_t e = 0; e < entry_count; ++e) push_recent_front(static_cast<std::uint8_t>(e));
}

std::size_t Rc4ScheduleCache::bucket_of(std::span<const std::uint8_t, 3> iv, std::span<const std::uint8_t> key) {
  std::uint16_t h = 0;
  bool low = true;
  for (auto k = key.rbegin(); k != key.rend(); ++k, low = !low) h ^= low ? *k : static_cast<std::uint16_t>(*k << 8);
  h = static_cast<std::uint16_t>(h + iv[0] + iv[1] + iv[2]);
  return h % bucket_count;
}

Rc4State Rc4ScheduleCache::lookup(std::span<const std::uint8_t, 3> iv, std::span<const std::uint8_t> key) {
  if (key.empty() || key.size() > max_key_bytes) {
    ++schedules_run_;
    return rc4_schedule(iv, key);
  }
  const auto bucket = static_cast<std::uint8_t>(bucket_of(iv, key));
  for (std::uint8_t e = bucket_heads_[bucket]; e != none; e = entries_[e].bucket_next) {
    Entry& entry = entries_[e];
    if (entry.key_length == key.size() && std::equal(iv.begin(), iv.end(), entry.iv.begin()) &&
        std::equal(key.begin(), key.end(), entry.key.begin())) {
      unlink_recent(e);
      push_recent_front(e);
      return entry.state;
    }
  }

  const std::uint8_t e = recent_tail_;
  Entry& entry = entries_[e];
  if (entry.bucket != none) unlink_bucket(e);
  entry.key_length = static_cast<std::uint8_t>(key.size());
  std::copy(iv.begin(), iv.end(), entry.iv.begin());
  std::copy(key.begin(), key.end(), entry.key.begin());
  entry.state = rc4_schedule(iv, key);
  ++schedules_run_;
  push_bucket_front(e, bucket);
  unlink_recent(e);
  push_recent_front(e);
  return entry.state;
}

void Rc4ScheduleCache::unlink_recent(std::uint8_t e) {
  Entry& entry = entries_[e];
  (entry.newer == none ? recent_head_ : entries_[entry.newer].older) = entry.older;
  (entry.older == none ? recent_tail_ : entries_[entry.older].newer) = entry.newer;
  entry.newer = entry.older = none;
}

void Rc4ScheduleCache::push_recent_front(std::uint8_t e) {
  Entry& entry = entries_[e];
  entry.newer = none;
  entry.older = recent_head_;
  (recent_head_ == none ? recent_tail_ : entries_[recent_head_].newer) = e;
  recent_head_ = e;
}

void Rc4ScheduleCache::unlink_bucket(std::uint8_t e) {
  Entry& entry = entries_[e];
  (entry.bucket_prev == none ? bucket_heads_[entry.bucket] : entries_[entry.bucket_prev].bucket_next) =
      entry.bucket_next;
  if (entry.bucket_next != none) entries_[entry.bucket_next].bucket_prev = entry.bucket_prev;
  entry.bucket_prev = entry.bucket_next = entry.bucket = none;
}

void Rc4ScheduleCache::push_bucket_front(std::uint8_t e, std::uint8_t bucket) {
  Entry& entry = entries_[e];
  entry.bucket = bucket;
  entry.bucket_prev = none;
  entry.bucket_next = bucket_heads_[bucket];
  if (entry.bucket_next != none) entries_[entry.bucket_next].bucket_prev = e;
  bucket_heads_[bucket] = e;
}

}  // namespace core
