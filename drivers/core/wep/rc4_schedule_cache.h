#pragma once
// Cache of RC4 key schedules keyed by (IV, secret key). The IV repeats for
// several frames in a row (the WEPFactor setting), and the 256-step schedule
// costs about as much as encrypting a short frame, so a few recent schedules
// are kept. The cache lives in the adapter's 4000-byte work pool; its shape
// (entries, buckets) follows from that size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "drivers/core/wep/rc4.h"

namespace core {

class Rc4ScheduleCache {
 public:
  static constexpr std::size_t pool_bytes = 4000;
  static constexpr std::size_t entry_count = (pool_bytes - 1368) / 328 + 1;
  static constexpr std::size_t bucket_count = entry_count * 4;
  static constexpr std::size_t max_key_bytes = 16;

  Rc4ScheduleCache();

  // The schedule for IV + key, ready to produce the key stream from its
  // start. Keys longer than max_key_bytes (or empty) are scheduled without
  // caching.
  Rc4State lookup(std::span<const std::uint8_t, 3> iv, std::span<const std::uint8_t> key);

  static std::size_t bucket_of(std::span<const std::uint8_t, 3> iv, std::span<const std::uint8_t> key);

  // Schedules computed so far (misses); lets callers see the cache working.
  std::uint64_t schedules_run() const { return schedules_run_; }

 private:
  static constexpr std::uint8_t none = 0xFF;

  struct Entry {
    std::uint8_t newer = none;  // recency list, most recent at recent_head_
    std::uint8_t older = none;
    std::uint8_t bucket_prev = none;
    std::uint8_t bucket_next = none;
    std::uint8_t bucket = none;  // none: holds no schedule yet
    std::uint8_t key_length = 0;
    std::array<std::uint8_t, 3> iv{};
    std::array<std::uint8_t, max_key_bytes> key{};
    Rc4State state;
  };

  void unlink_recent(std::uint8_t e);
  void push_recent_front(std::uint8_t e);
  void unlink_bucket(std::uint8_t e);
  void push_bucket_front(std::uint8_t e, std::uint8_t bucket);

  std::array<Entry, entry_count> entries_;
  std::array<std::uint8_t, bucket_count> bucket_heads_;
  std::uint8_t recent_head_ = none;
  std::uint8_t recent_tail_ = none;
  std::uint64_t schedules_run_ = 0;
};

}  // namespace core
