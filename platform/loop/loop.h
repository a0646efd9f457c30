#pragma once
// The event loop every program and test runs on: one-shot and periodic
// timers, file-descriptor watches, posted callbacks, and nested timed waits
// that keep dispatching while they wait (the way a dialog's modal wait kept
// pumping messages).
//
// Two clocks: RealLoop waits on the monotonic clock; VirtualLoop jumps
// straight to the next timer, so a test's 60-second wait costs nothing.
// Descriptor watches work on both; the virtual loop looks at them without
// blocking before it advances time.
//
// Cost: descriptors stay registered with one epoll instance between waits, so
// a wake-up costs what the ready descriptors cost, however many are watched;
// timers are kept in deadline order, so finding the next one is constant time
// and adding or cancelling one is logarithmic.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <memory>
#include <vector>

namespace platform {

using Duration = std::chrono::microseconds;
// Time since the loop was created.
using TimePoint = std::chrono::microseconds;

using TimerId = std::uint64_t;
using WatchId = std::uint64_t;

enum FdEvents : unsigned {
  kReadable = 1u << 0,
  kWritable = 1u << 1,
};

class Loop {
 public:
  Loop();
  virtual ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  virtual TimePoint now() const = 0;

  // Runs `callback` once after `delay`.
  TimerId add_timer(Duration delay, std::function<void()> callback);
  // Runs `callback` every `period`, first after one period.
  TimerId add_periodic(Duration period, std::function<void()> callback);
  // Returns true when the timer was still pending (one-shot not yet run, or
  // any periodic timer). Cancelling inside the timer's own callback is safe.
  bool cancel(TimerId id);
  bool pending(TimerId id) const;

  // `callback` receives the events that are ready (kReadable/kWritable).
  WatchId watch_fd(int fd, unsigned events, std::function<void(unsigned)> callback);
  void unwatch(WatchId id);

  // Runs `callback` from the loop at the next dispatch, in posting order.
  void post(std::function<void()> callback);

  // Dispatches until `duration` has passed. May be nested inside a callback.
  void run_for(Duration duration);
  // Dispatches until `done()` is true or `timeout` has passed; returns done().
  bool run_until(const std::function<bool()>& done, Duration timeout);
  // Dispatches until quit() is called.
  void run();
  // Ends run() and every wait in progress, nested ones too; a wait begun
  // afterwards from outside any wait runs as usual.
  void quit();

  // Runs whatever is due now without waiting; returns true if anything ran.
  bool dispatch_pending();

 protected:
  // Wait for descriptor activity until `deadline` at the latest (or not at all
  // when `block` is false) and move the clock as the implementation does.
  virtual void wait_until(TimePoint deadline, bool block) = 0;
  // Waits up to `timeout` (forever when negative) for a watched descriptor to
  // be ready and runs the callbacks of those that are. Returns true if any
  // callback ran.
  bool poll_fds(Duration timeout);
  bool has_watches() const { return !watches_.empty(); }
  // The earliest pending timer, or `limit` when none is earlier.
  TimePoint next_deadline(TimePoint limit) const;
  bool has_posted() const { return !posted_.empty(); }
  // The descriptor that becomes readable when a watched descriptor is ready
  // (-1 until the first watch), for a loop that hosts this one in another.
  int ready_fd() const { return epoll_fd_; }
  // Called after a timer, a watch or a posted callback was added, so that a
  // loop driven from outside can wake up earlier than it planned.
  virtual void schedule_changed() {}

 private:
  struct Timer {
    TimePoint due;
    Duration period;  // zero for one-shot
    std::function<void()> callback;
  };
  struct Watch {
    int fd;
    unsigned events;
    std::function<void(unsigned)> callback;
  };

  class WaitDepth;

  bool run_due_timers();
  bool run_posted();
  void dispatch_once(TimePoint deadline);
  // Tells epoll what the watches of `fd` want together (nothing: forget it).
  void register_fd(int fd);

  std::unordered_map<TimerId, Timer> timers_;
  // (due, id) of every pending timer: the earliest first, ties in the order
  // the timers were added.
  std::set<std::pair<TimePoint, TimerId>> schedule_;
  std::map<WatchId, std::shared_ptr<Watch>> watches_;
  // The watches of each descriptor (more than one may watch the same one).
  std::unordered_map<int, std::vector<WatchId>> by_fd_;
  int epoll_fd_ = -1;
  std::vector<std::function<void()>> posted_;
  std::uint64_t next_id_ = 1;
  bool quit_ = false;
  int wait_depth_ = 0;
};

class RealLoop final : public Loop {
 public:
  RealLoop();
  TimePoint now() const override;

 protected:
  void wait_until(TimePoint deadline, bool block) override;

 private:
  std::chrono::steady_clock::time_point epoch_;
};

class VirtualLoop final : public Loop {
 public:
  TimePoint now() const override { return now_; }
  // Moves the clock forward without dispatching, for code that busy-waits
  // (a stalled processor sees time pass but runs nothing else meanwhile).
  void advance(Duration d) { now_ += d; }

 protected:
  void wait_until(TimePoint deadline, bool block) override;

 private:
  TimePoint now_{0};
};

}  // namespace platform
