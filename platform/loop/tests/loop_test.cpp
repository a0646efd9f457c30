/*
 * Tests the loop's timers, posted callbacks, nested waits, quit and descriptor watches, mostly on
 * VirtualLoop so that simulated minutes cost no wall time. A VirtualLoop's wait sets its clock to
 * the next timer or to the wait's end, so each expected time is exact. The two templates run the
 * same descriptor checks on both clocks, with real pipes registered in the loop's epoll instance.
 */
#include "platform/loop/loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::Duration;
using platform::TimePoint;

namespace {

TEST(VirtualLoop, TimersFireAtTheirTimeInOrderWithoutWallTime) {
  platform::VirtualLoop loop;
  std::vector<std::pair<std::string, TimePoint>> fired;
  // b and c tie at 3s; the schedule orders ties by id, and ids rise with each add, so b runs
  // before c.
  loop.add_timer(3s, [&] { fired.emplace_back("b", loop.now()); });
  loop.add_timer(1s, [&] { fired.emplace_back("a", loop.now()); });
  loop.add_timer(3s, [&] { fired.emplace_back("c", loop.now()); });
  const auto wall = std::chrono::steady_clock::now();
  loop.run_for(60s);
  // No real sleep happens: each wait moves the virtual clock straight to the next deadline, and
  // after the last timer to the end of the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - wall, 1s);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0], std::make_pair(std::string("a"), TimePoint(1s)));
  EXPECT_EQ(fired[1], std::make_pair(std::string("b"), TimePoint(3s)));
  EXPECT_EQ(fired[2], std::make_pair(std::string("c"), TimePoint(3s)));
  EXPECT_EQ(loop.now(), TimePoint(60s));
}

TEST(VirtualLoop, PeriodicTimerTicksUntilCancelledFromItsOwnCallback) {
  platform::VirtualLoop loop;
  int ticks = 0;
  platform::TimerId id = 0;
  id = loop.add_periodic(1s, [&] {
    if (++ticks == 4) {
      // This returns true because the periodic timer is put back in the schedule before its
      // callback is called, and the callback runs from a copy.
      EXPECT_TRUE(loop.cancel(id));
    }
  });
  loop.run_for(10s);
  EXPECT_EQ(ticks, 4);
  EXPECT_FALSE(loop.pending(id));
}

TEST(VirtualLoop, TimerDueExactlyAtTheEndOfAWaitRuns) {
  platform::VirtualLoop loop;
  int ticks = 0;
  loop.add_periodic(1s, [&] { ++ticks; });
  // Tick 5 is due exactly at 5s, the wait's end; run_for runs what is due at its end before
  // returning, so five ticks and not four.
  loop.run_for(5s);
  EXPECT_EQ(ticks, 5);
}

TEST(VirtualLoop, NestedWaitKeepsDispatchingOtherTimers) {
  platform::VirtualLoop loop;
  std::vector<TimePoint> ticks;
  loop.add_periodic(1s, [&] { ticks.push_back(loop.now()); });
  bool nested_done = false;
  loop.add_timer(2500ms, [&] {
    // The nested wait runs from 2.5s to 5.5s and keeps running the periodic ticks at 3s, 4s and
    // 5s. The outer wait then resumes up to 10s.
    loop.run_for(3s);  // a modal wait inside a handler
    nested_done = true;
  });
  loop.run_for(10s);
  EXPECT_TRUE(nested_done);
  ASSERT_EQ(ticks.size(), 10u);
  for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], TimePoint(std::chrono::seconds(i + 1)));
}

// A program that runs one command after another on the same loop (a test
// driving a command-line tool) quits each from deep inside its waits.
TEST(VirtualLoop, QuitEndsEveryWaitInProgressButNotTheNextOne) {
  platform::VirtualLoop loop;
  TimePoint nested_returned{-1};
  loop.add_timer(1s, [&] {
    loop.add_timer(2s, [&] { loop.quit(); });
    // quit() at 3s ends this nested wait and the outer run_until too. The outer call was the first
    // wait begun, so this nested one does not clear quit_.
    loop.run_for(60s);
    nested_returned = loop.now();
  });
  EXPECT_FALSE(loop.run_until([] { return false; }, 100s));
  EXPECT_EQ(nested_returned, TimePoint(3s));
  EXPECT_EQ(loop.now(), TimePoint(3s));
  // The next wait begun from outside any wait clears quit_, so this one runs its full 5s, from 3s
  // to 8s.
  loop.run_for(5s);
  EXPECT_EQ(loop.now(), TimePoint(8s));
}

TEST(VirtualLoop, RunUntilStopsAtConditionOrTimeout) {
  platform::VirtualLoop loop;
  bool flag = false;
  loop.add_timer(2s, [&] { flag = true; });
  EXPECT_TRUE(loop.run_until([&] { return flag; }, 5s));
  EXPECT_EQ(loop.now(), TimePoint(2s));
  // No timer is left, so the wait moves the clock straight to its end: 2s + 3s = 5s.
  EXPECT_FALSE(loop.run_until([] { return false; }, 3s));
  EXPECT_EQ(loop.now(), TimePoint(5s));
}

TEST(VirtualLoop, PostedCallbacksRunInOrderBeforeTimeMoves) {
  platform::VirtualLoop loop;
  std::string order;
  loop.post([&] {
    order += "1";
    loop.post([&] { order += "3"; });
  });
  loop.post([&] { order += "2"; });
  loop.add_timer(1s, [&] { order += "T"; });
  loop.run_for(2s);
  // The callbacks posted before dispatching form one batch ("1", "2"). "3" is posted while that
  // batch runs, so it waits for the next round, which still comes before the clock moves to the 1s
  // timer.
  EXPECT_EQ(order, "123T");
}

TEST(VirtualLoop, CancelledTimerNeverRunsEvenWhenDueInTheSameRound) {
  platform::VirtualLoop loop;
  bool second_ran = false;
  platform::TimerId second = 0;
  // Both are due at 1s; this one has the lower id and runs first. After each callback,
  // run_due_timers starts again from the head of the schedule, so the cancelled timer is never
  // reached.
  loop.add_timer(1s, [&] { loop.cancel(second); });
  second = loop.add_timer(1s, [&] { second_ran = true; });
  loop.run_for(2s);
  EXPECT_FALSE(second_ran);
}

TEST(VirtualLoop, ManyTimersRunInDeadlineOrderTiesInTheOrderAdded) {
  platform::VirtualLoop loop;
  std::vector<int> fired;
  std::vector<std::pair<TimePoint, int>> expected;
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    const Duration delay = std::chrono::milliseconds(random() % 50);
    loop.add_timer(delay, [&fired, i] { fired.push_back(i); });
    expected.emplace_back(delay, i);
  }
  // stable_sort keeps ties in the order they were added, the same order the schedule's (due, id)
  // keys give.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  loop.run_for(1s);
  ASSERT_EQ(fired.size(), expected.size());
  for (std::size_t i = 0; i < fired.size(); ++i) EXPECT_EQ(fired[i], expected[i].second) << "at " << i;
}

TEST(VirtualLoop, CancelTakesATimerOutOfTheScheduleWhereverItSits) {
  platform::VirtualLoop loop;
  std::string fired;
  const auto a = loop.add_timer(1s, [&] { fired += "a"; });
  const auto b = loop.add_timer(2s, [&] { fired += "b"; });
  const auto c = loop.add_periodic(500ms, [&] { fired += "c"; });
  loop.add_timer(3s, [&] { fired += "d"; });
  EXPECT_TRUE(loop.cancel(b));
  EXPECT_FALSE(loop.cancel(b)) << "a second cancel finds nothing";
  EXPECT_FALSE(loop.pending(b));
  // At 1.0s both a and c are due; a has the lower id, so fired becomes "c", "a", "c". d runs
  // later, at 3s.
  loop.run_for(1200ms);  // c at 0.5 and 1.0, a at 1.0 (added first)
  EXPECT_FALSE(loop.pending(a));
  EXPECT_TRUE(loop.pending(c));
  EXPECT_TRUE(loop.cancel(c));
  loop.run_for(5s);
  EXPECT_EQ(fired, "cacd");
}

TEST(VirtualLoop, TimerAddedByADueCallbackWaitsForTheNextRound) {
  platform::VirtualLoop loop;
  std::string order;
  int rounds = 0;
  std::function<void()> again = [&] {
    order += "z";
    // A zero delay makes the timer due at once, but its id is at least first_new, so this round
    // skips it. run_for's loop at the wait's end runs it in a later round.
    if (++rounds < 2) loop.add_timer(Duration::zero(), again);
  };
  loop.add_timer(1s, [&] {
    order += "x";
    loop.add_timer(Duration::zero(), again);
  });
  loop.add_timer(1s, [&] { order += "y"; });
  loop.run_for(1s);
  // x runs and y follows in the same round. Each "z" runs in a later round at the same 1s, so the
  // clock never moves.
  EXPECT_EQ(order, "xyzz");
  EXPECT_EQ(loop.now(), TimePoint(1s));
}

// Descriptors that are never ready cost nothing to the one that is: every
// watch stays registered, and only the ready one's callback runs.
template <typename L>
void check_one_ready_among_many() {
  L loop;
  // 300 descriptors, though poll_fds reads at most 64 events per wait. Only one descriptor is
  // ready at a time here.
  constexpr int kPipes = 300;
  std::vector<std::array<int, 2>> pipes(kPipes);
  std::map<int, int> calls;
  std::vector<platform::WatchId> ids;
  for (int i = 0; i < kPipes; ++i) {
    ASSERT_EQ(::pipe(pipes[static_cast<std::size_t>(i)].data()), 0);
    const int fd = pipes[static_cast<std::size_t>(i)][0];
    ids.push_back(loop.watch_fd(fd, platform::kReadable, [&calls, i, fd](unsigned) {
      ++calls[i];
      char c;
      // The byte is read so that the pipe is empty again; without EPOLLET, epoll reports a
      // descriptor for as long as data is waiting in it.
      ASSERT_EQ(::read(fd, &c, 1), 1);
    }));
  }
  // The last, the first and a middle pipe, so the position of a descriptor in the set plays no
  // part.
  for (int target : {kPipes - 1, 0, 137}) {
    calls.clear();
    ASSERT_EQ(::write(pipes[static_cast<std::size_t>(target)][1], "x", 1), 1);
    EXPECT_TRUE(loop.run_until([&] { return calls.count(target) == 1; }, 2s));
    EXPECT_EQ(calls, (std::map<int, int>{{target, 1}}));
  }
  // Unwatching before closing removes each descriptor from epoll while it is still open.
  for (auto id : ids) loop.unwatch(id);
  for (auto& p : pipes) {
    ::close(p[0]);
    ::close(p[1]);
  }
}

TEST(VirtualLoop, OnlyTheReadyDescriptorAmongManyIsDispatched) { check_one_ready_among_many<platform::VirtualLoop>(); }
TEST(RealLoop, OnlyTheReadyDescriptorAmongManyIsDispatched) { check_one_ready_among_many<platform::RealLoop>(); }

TEST(VirtualLoop, WatchesOfOneDescriptorEachGetWhatTheyAskedFor) {
  platform::VirtualLoop loop;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<std::string> seen;
  const auto reader = loop.watch_fd(fds[0], platform::kReadable, [&](unsigned ev) {
    seen.push_back("reader " + std::to_string(ev));
  });
  const auto other = loop.watch_fd(fds[0], platform::kReadable, [&](unsigned ev) {
    seen.push_back("other " + std::to_string(ev));
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
  });
  const auto writer = loop.watch_fd(fds[1], platform::kWritable, [&](unsigned ev) {
    seen.push_back("writer " + std::to_string(ev));
  });
  // A fresh pipe's write end is writable at once and its read end is empty, so only the writer
  // runs, with kWritable (2).
  loop.dispatch_pending();
  EXPECT_EQ(seen, (std::vector<std::string>{"writer 2"}));
  loop.unwatch(writer);
  seen.clear();
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  loop.dispatch_pending();
  // Both watches of fds[0] get kReadable (1) in the order they were added. The first one does not
  // read the byte, so the second still sees it and drains the pipe.
  EXPECT_EQ(seen, (std::vector<std::string>{"reader 1", "other 1"}));
  // One watch of the pair ends: the other keeps its registration.
  loop.unwatch(reader);
  seen.clear();
  ASSERT_EQ(::write(fds[1], "y", 1), 1);
  loop.dispatch_pending();
  // After one watch ends, register_fd re-registers fds[0] with what is left: the add fails with
  // EEXIST, so it modifies instead.
  EXPECT_EQ(seen, (std::vector<std::string>{"other 1"}));
  loop.unwatch(other);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(VirtualLoop, AWatchEndedByAnEarlierCallbackOfTheSameWakeUpIsNotCalled) {
  platform::VirtualLoop loop;
  int a[2];
  int b[2];
  ASSERT_EQ(::pipe(a), 0);
  ASSERT_EQ(::pipe(b), 0);
  int calls = 0;
  platform::WatchId wa = 0;
  platform::WatchId wb = 0;
  // Whichever runs first ends the other one.
  wa = loop.watch_fd(a[0], platform::kReadable, [&](unsigned) {
    ++calls;
    loop.unwatch(wb);
  });
  wb = loop.watch_fd(b[0], platform::kReadable, [&](unsigned) {
    ++calls;
    loop.unwatch(wa);
  });
  ASSERT_EQ(::write(a[1], "x", 1), 1);
  ASSERT_EQ(::write(b[1], "x", 1), 1);
  loop.dispatch_pending();
  // Both pipes are ready in one wait. The second callback's watch is gone by the time its turn
  // comes, so poll_fds skips it.
  EXPECT_EQ(calls, 1);
  // Unwatching an id that has already ended finds nothing and returns.
  loop.unwatch(wa);
  loop.unwatch(wb);
  for (int fd : {a[0], a[1], b[0], b[1]}) ::close(fd);
}

template <typename L>
void check_readable_pipe_is_dispatched() {
  L loop;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  const auto id = loop.watch_fd(fds[0], platform::kReadable, [&](unsigned ev) {
    ASSERT_TRUE(ev & platform::kReadable);
    char buf[16];
    const auto n = ::read(fds[0], buf, sizeof buf);
    // read can return 0 or -1; the guard then appends nothing.
    got.append(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  });
  // On VirtualLoop the first wait finds nothing ready, so the clock jumps to 10ms. The write then
  // makes the next round's poll find the pipe readable.
  loop.add_timer(10ms, [&] { ASSERT_EQ(::write(fds[1], "hi", 2), 2); });
  EXPECT_TRUE(loop.run_until([&] { return got == "hi"; }, 2s));
  loop.unwatch(id);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(VirtualLoop, ReadableDescriptorIsDispatched) { check_readable_pipe_is_dispatched<platform::VirtualLoop>(); }
TEST(RealLoop, ReadableDescriptorIsDispatched) { check_readable_pipe_is_dispatched<platform::RealLoop>(); }

TEST(RealLoop, TimerWaitsRealTime) {
  platform::RealLoop loop;
  bool fired = false;
  loop.add_timer(30ms, [&] { fired = true; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(loop.run_until([&] { return fired; }, 2s));
  // With no watches, RealLoop's wait sleeps for the time left until the timer, so at least 30ms
  // pass.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(RealLoop, QuitEndsRun) {
  platform::RealLoop loop;
  bool quit = false, later = false;
  loop.add_timer(5ms, [&] {
    quit = true;
    loop.quit();
  });
  loop.add_timer(2s, [&] { later = true; });
  loop.run();
  EXPECT_TRUE(quit);
  // The round that ran quit() returns at once, and run() stops before the 2s timer is due.
  EXPECT_FALSE(later) << "run went on after the quit";
}

}  // namespace
