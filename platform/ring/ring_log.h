#pragma once
// A log that keeps only its most recent entries: what a simulator or the host
// records for whoever inspects it (commands issued, frames sent, indications)
// in a program that may run for days. The count of everything ever recorded
// stays exact; the entries are the last `capacity()` of them, oldest first.
// A capacity of zero keeps nothing but the count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
class RingLog {
 public:
  using value_type = T;
  using const_iterator = typename std::deque<T>::const_iterator;
  using iterator = const_iterator;
  using const_reverse_iterator = typename std::deque<T>::const_reverse_iterator;
  using size_type = std::size_t;

  // Small: enough for a test or a person to see what happened lately.
  static constexpr std::size_t kDefaultCapacity = 64;

  explicit RingLog(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // Nothing is copied when the log keeps nothing.
  void push_back(const T& entry) { emplace_back(entry); }
  void push_back(T&& entry) { emplace_back(std::move(entry)); }
  template <typename... Args>
  void emplace_back(Args&&... args) {
    ++total_;
    if (capacity_ == 0) return;
    if (entries_.size() == capacity_) entries_.pop_front();
    entries_.emplace_back(std::forward<Args>(args)...);
  }

  // Shrinking drops the oldest entries; the total is untouched.
  void set_capacity(std::size_t capacity) {
    capacity_ = capacity;
    while (entries_.size() > capacity_) entries_.pop_front();
    if (capacity_ == 0) std::deque<T>().swap(entries_);
  }
  std::size_t capacity() const { return capacity_; }

  // Entries ever recorded, kept or not.
  std::uint64_t total() const { return total_; }
  // Entries recorded before the oldest one still kept.
  std::uint64_t dropped() const { return total_ - entries_.size(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const T& operator[](std::size_t i) const { return entries_[i]; }
  const T& front() const { return entries_.front(); }
  const T& back() const { return entries_.back(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const_reverse_iterator rbegin() const { return entries_.rbegin(); }
  const_reverse_iterator rend() const { return entries_.rend(); }

  // The kept entries, oldest first.
  std::vector<T> entries() const { return {entries_.begin(), entries_.end()}; }

  friend bool operator==(const RingLog& log, const std::vector<T>& entries) {
    return log.entries_.size() == entries.size() && std::equal(entries.begin(), entries.end(), log.entries_.begin());
  }

 private:
  std::size_t capacity_;
  std::uint64_t total_ = 0;
  std::deque<T> entries_;
};

}  // namespace platform
