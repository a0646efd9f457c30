#include "platform/loop/loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace platform {

namespace {
constexpr TimePoint kForever = TimePoint::max();
}

Loop::Loop() = default;
Loop::~Loop() = default;

TimerId Loop::add_timer(Duration delay, std::function<void()> callback) {
  const TimerId id = next_id_++;
  timers_.emplace(id, Timer{now() + std::max(delay, Duration::zero()), Duration::zero(), std::move(callback)});
  return id;
}

TimerId Loop::add_periodic(Duration period, std::function<void()> callback) {
  const TimerId id = next_id_++;
  period = std::max(period, Duration(1));
  timers_.emplace(id, Timer{now() + period, period, std::move(callback)});
  return id;
}

bool Loop::cancel(TimerId id) { return timers_.erase(id) > 0; }

bool Loop::pending(TimerId id) const { return timers_.count(id) > 0; }

WatchId Loop::watch_fd(int fd, unsigned events, std::function<void(unsigned)> callback) {
  const WatchId id = next_id_++;
  watches_.emplace(id, std::make_shared<Watch>(Watch{fd, events, std::move(callback)}));
  return id;
}

void Loop::unwatch(WatchId id) { watches_.erase(id); }

void Loop::post(std::function<void()> callback) { posted_.push_back(std::move(callback)); }

TimePoint Loop::next_deadline(TimePoint limit) const {
  TimePoint next = limit;
  for (const auto& [id, timer] : timers_) next = std::min(next, timer.due);
  return next;
}

bool Loop::run_posted() {
  if (posted_.empty()) return false;
  // Callbacks posted while these run wait for the next round, so a callback
  // that re-posts itself cannot starve timers.
  std::vector<std::function<void()>> batch;
  batch.swap(posted_);
  for (auto& callback : batch) callback();
  return true;
}

bool Loop::run_due_timers() {
  const TimePoint t = now();
  std::vector<std::pair<TimePoint, TimerId>> due;
  for (const auto& [id, timer] : timers_) {
    if (timer.due <= t) due.emplace_back(timer.due, id);
  }
  std::sort(due.begin(), due.end());
  for (const auto& [when, id] : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled by an earlier callback
    std::function<void()> callback;
    if (it->second.period == Duration::zero()) {
      callback = std::move(it->second.callback);
      timers_.erase(it);
    } else {
      Timer& timer = it->second;
      timer.due += timer.period;
      if (timer.due <= now()) timer.due = now() + timer.period;
      callback = timer.callback;  // a copy: the callback may cancel its timer
    }
    callback();
  }
  return !due.empty();
}

bool Loop::poll_fds(int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<std::pair<WatchId, std::weak_ptr<Watch>>> owners;
  for (const auto& [id, watch] : watches_) {
    short ev = 0;
    if (watch->events & kReadable) ev |= POLLIN;
    if (watch->events & kWritable) ev |= POLLOUT;
    fds.push_back(pollfd{watch->fd, ev, 0});
    owners.emplace_back(id, watch);
  }
  if (fds.empty()) {
    if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return false;
  }
  const int n = ::poll(fds.data(), fds.size(), timeout_ms);
  if (n <= 0) return false;
  bool ran = false;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // A callback earlier in this round may have removed this watch.
    auto watch = owners[i].second.lock();
    if (!watch || watches_.count(owners[i].first) == 0) continue;
    unsigned ready = 0;
    if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ready |= kReadable;
    if (fds[i].revents & POLLOUT) ready |= kWritable;
    ready &= watch->events | kReadable;
    if (ready == 0) continue;
    auto callback = watch->callback;
    callback(ready);
    ran = true;
  }
  return ran;
}

bool Loop::dispatch_pending() {
  bool ran = run_posted();
  ran |= run_due_timers();
  if (has_watches()) ran |= poll_fds(0);
  return ran;
}

void Loop::dispatch_once(TimePoint deadline) {
  bool ran = run_posted();
  ran |= run_due_timers();
  if (quit_ || ran || now() >= deadline) {
    if (has_watches()) poll_fds(0);
    return;
  }
  if (!posted_.empty()) return;
  wait_until(next_deadline(deadline), true);
}

void Loop::run_for(Duration duration) {
  const TimePoint end = now() + duration;
  while (!quit_) {
    dispatch_once(end);
    if (now() >= end) {
      // Let whatever became due exactly at the end run before returning.
      while (!quit_ && (run_posted() | run_due_timers())) {
      }
      return;
    }
  }
}

bool Loop::run_until(const std::function<bool()>& done, Duration timeout) {
  const TimePoint end = now() + timeout;
  while (!done() && !quit_ && now() < end) dispatch_once(end);
  return done();
}

void Loop::run() {
  quit_ = false;
  while (!quit_) dispatch_once(kForever);
}

void Loop::quit() { quit_ = true; }

RealLoop::RealLoop() : epoch_(std::chrono::steady_clock::now()) {}

TimePoint RealLoop::now() const {
  return std::chrono::duration_cast<TimePoint>(std::chrono::steady_clock::now() - epoch_);
}

void RealLoop::wait_until(TimePoint deadline, bool block) {
  int timeout_ms = 0;
  if (block) {
    if (deadline == kForever) {
      timeout_ms = -1;
    } else {
      const auto left = deadline - now();
      timeout_ms = left <= Duration::zero() ? 0 : static_cast<int>((left.count() + 999) / 1000);
    }
  }
  poll_fds(timeout_ms);
}

void VirtualLoop::wait_until(TimePoint deadline, bool block) {
  // Descriptors first: anything already waiting is handled before time moves.
  if (has_watches() && poll_fds(0)) return;
  if (!block) return;
  if (deadline == kForever) {
    // Nothing will ever become due; only a descriptor can wake us.
    if (has_watches()) poll_fds(-1);
    return;
  }
  if (deadline > now_) now_ = deadline;
}

}  // namespace platform
