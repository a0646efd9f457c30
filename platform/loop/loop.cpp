#include "platform/loop/loop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {
constexpr TimePoint kForever = TimePoint::max();
}

Loop::Loop() = default;

Loop::~Loop() {
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

TimerId Loop::add_timer(Duration delay, std::function<void()> callback) {
  const TimerId id = next_id_++;
  const TimePoint due = now() + std::max(delay, Duration::zero());
  timers_.emplace(id, Timer{due, Duration::zero(), std::move(callback)});
  schedule_.emplace(due, id);
  schedule_changed();
  return id;
}

TimerId Loop::add_periodic(Duration period, std::function<void()> callback) {
  const TimerId id = next_id_++;
  period = std::max(period, Duration(1));
  const TimePoint due = now() + period;
  timers_.emplace(id, Timer{due, period, std::move(callback)});
  schedule_.emplace(due, id);
  schedule_changed();
  return id;
}

bool Loop::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  schedule_.erase({it->second.due, id});
  timers_.erase(it);
  return true;
}

bool Loop::pending(TimerId id) const { return timers_.count(id) > 0; }

WatchId Loop::watch_fd(int fd, unsigned events, std::function<void(unsigned)> callback) {
  const WatchId id = next_id_++;
  watches_.emplace(id, std::make_shared<Watch>(Watch{fd, events, std::move(callback)}));
  by_fd_[fd].push_back(id);
  register_fd(fd);
  schedule_changed();
  return id;
}

void Loop::unwatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  const int fd = it->second->fd;
  watches_.erase(it);
  auto& ids = by_fd_[fd];
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  register_fd(fd);
}

void Loop::register_fd(int fd) {
  auto it = by_fd_.find(fd);
  if (it == by_fd_.end() || it->second.empty()) {
    if (it != by_fd_.end()) by_fd_.erase(it);
    // Fails harmlessly when the descriptor was closed before its watch ended.
    if (epoll_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    return;
  }
  if (epoll_fd_ < 0) {
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
  }
  epoll_event ev{};
  ev.data.fd = fd;
  for (WatchId id : it->second) {
    const unsigned wanted = watches_.at(id)->events;
    if (wanted & kReadable) ev.events |= EPOLLIN;
    if (wanted & kWritable) ev.events |= EPOLLOUT;
  }
  // A descriptor that is not open stays unregistered and is never reported,
  // as poll(2) would report it only as invalid.
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0 && errno == EEXIST) {
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev);
  }
}

void Loop::post(std::function<void()> callback) {
  posted_.push_back(std::move(callback));
  schedule_changed();
}

TimePoint Loop::next_deadline(TimePoint limit) const {
  if (schedule_.empty()) return limit;
  return std::min(limit, schedule_.begin()->first);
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
  // Each timer that is due now runs once this round; timers added by these
  // callbacks wait for the next round, like posted callbacks.
  const TimePoint t = now();
  const TimerId first_new = next_id_;
  bool ran = false;
  auto next = schedule_.begin();
  while (next != schedule_.end() && next->first <= t) {
    if (next->second >= first_new) {
      ++next;
      continue;
    }
    const TimerId id = next->second;
    schedule_.erase(next);
    auto it = timers_.find(id);
    std::function<void()> callback;
    if (it->second.period == Duration::zero()) {
      callback = std::move(it->second.callback);
      timers_.erase(it);
    } else {
      Timer& timer = it->second;
      timer.due += timer.period;
      if (timer.due <= now()) timer.due = now() + timer.period;
      schedule_.emplace(timer.due, id);
      callback = timer.callback;  // a copy: the callback may cancel its timer
    }
    callback();
    ran = true;
    // The callback may have added or cancelled any timer.
    next = schedule_.begin();
  }
  return ran;
}

namespace {

// epoll_wait() counts whole milliseconds, which would hold a timer due in
// 100 µs for a millisecond; epoll_pwait2() takes the time as it is. A kernel
// older than 5.11 has only the first.
int wait_for_events(int epoll_fd, std::span<epoll_event> events, Duration timeout) {
  const int max = static_cast<int>(events.size());
  if (timeout < Duration::zero()) return ::epoll_wait(epoll_fd, events.data(), max, -1);
  if (timeout == Duration::zero()) return ::epoll_wait(epoll_fd, events.data(), max, 0);
  static std::atomic<bool> precise{true};
  if (precise.load(std::memory_order_relaxed)) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    const int n = ::epoll_pwait2(epoll_fd, events.data(), max, &wait, nullptr);
    if (n >= 0 || errno != ENOSYS) return n;
    precise.store(false, std::memory_order_relaxed);
  }
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  return ::epoll_wait(epoll_fd, events.data(), max, static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
}

}  // namespace

bool Loop::poll_fds(Duration timeout) {
  if (watches_.empty()) {
    if (timeout > Duration::zero()) std::this_thread::sleep_for(timeout);
    return false;
  }
  std::array<epoll_event, 64> events;
  const int n = wait_for_events(epoll_fd_, events, timeout);
  if (n <= 0) return false;
  // Watches added by these callbacks did not take part in this wait.
  const WatchId first_new = next_id_;
  bool ran = false;
  std::vector<WatchId> several;
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    const std::uint32_t got = events[i].events;
    auto owners = by_fd_.find(fd);
    if (owners == by_fd_.end()) continue;
    // Usually one watch a descriptor; a copy otherwise, as callbacks may
    // change the list.
    WatchId only = 0;
    std::span<const WatchId> ids;
    if (owners->second.size() == 1) {
      only = owners->second.front();
      ids = std::span<const WatchId>(&only, 1);
    } else {
      several = owners->second;
      ids = several;
    }
    for (WatchId id : ids) {
      if (id >= first_new) continue;
      auto it = watches_.find(id);
      if (it == watches_.end()) continue;  // removed by an earlier callback
      std::shared_ptr<Watch> watch = it->second;
      unsigned ready = 0;
      if ((got & EPOLLIN) && (watch->events & kReadable)) ready |= kReadable;
      if (got & (EPOLLERR | EPOLLHUP)) ready |= kReadable;
      if ((got & EPOLLOUT) && (watch->events & kWritable)) ready |= kWritable;
      if (ready == 0) continue;
      watch->callback(ready);
      ran = true;
    }
  }
  return ran;
}

bool Loop::dispatch_pending() {
  bool ran = run_posted();
  ran |= run_due_timers();
  if (has_watches()) ran |= poll_fds(Duration::zero());
  return ran;
}

void Loop::dispatch_once(TimePoint deadline) {
  bool ran = run_posted();
  ran |= run_due_timers();
  if (quit_ || ran || now() >= deadline) {
    if (has_watches()) poll_fds(Duration::zero());
    return;
  }
  if (!posted_.empty()) return;
  wait_until(next_deadline(deadline), true);
}

// Counts the waits in progress. quit() ends all of them; the next wait begun
// from outside any wait starts afresh, as run() always has.
class Loop::WaitDepth {
 public:
  explicit WaitDepth(Loop& loop) : loop_(loop) {
    if (loop_.wait_depth_++ == 0) loop_.quit_ = false;
  }
  ~WaitDepth() { --loop_.wait_depth_; }
  WaitDepth(const WaitDepth&) = delete;
  WaitDepth& operator=(const WaitDepth&) = delete;

 private:
  Loop& loop_;
};

void Loop::run_for(Duration duration) {
  const WaitDepth depth(*this);
  const TimePoint end = now() + duration;
  while (!quit_) {
    dispatch_once(end);
    if (now() >= end) {
      // Let whatever became due exactly at the end run before returning.
      while (!quit_) {
        bool ran = run_posted();
        ran |= run_due_timers();
        if (!ran) break;
      }
      return;
    }
  }
}

bool Loop::run_until(const std::function<bool()>& done, Duration timeout) {
  const WaitDepth depth(*this);
  const TimePoint end = now() + timeout;
  while (!done() && !quit_ && now() < end) dispatch_once(end);
  return done();
}

void Loop::run() {
  const WaitDepth depth(*this);
  quit_ = false;
  while (!quit_) dispatch_once(kForever);
}

void Loop::quit() { quit_ = true; }

RealLoop::RealLoop() : epoch_(std::chrono::steady_clock::now()) {}

TimePoint RealLoop::now() const {
  return std::chrono::duration_cast<TimePoint>(std::chrono::steady_clock::now() - epoch_);
}

void RealLoop::wait_until(TimePoint deadline, bool block) {
  Duration timeout = Duration::zero();
  if (block) timeout = deadline == kForever ? Duration(-1) : std::max(deadline - now(), Duration::zero());
  poll_fds(timeout);
}

void VirtualLoop::wait_until(TimePoint deadline, bool block) {
  // Descriptors first: anything already waiting is handled before time moves.
  if (has_watches() && poll_fds(Duration::zero())) return;
  if (!block) return;
  if (deadline == kForever) {
    // Nothing will ever become due; only a descriptor can wake us.
    if (has_watches()) poll_fds(Duration(-1));
    return;
  }
  if (deadline > now_) now_ = deadline;
}

}  // namespace platform
