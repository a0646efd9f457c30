#include "platform/loop/loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::Duration;
using platform::TimePoint;

namespace {

TEST(VirtualLoop, TimersFireAtTheirTimeInOrderWithoutWallTime) {
  platform::VirtualLoop loop;
  std::vector<std::pair<std::string, TimePoint>> fired;
  loop.add_timer(3s, [&] { fired.emplace_back("b", loop.now()); });
  loop.add_timer(1s, [&] { fired.emplace_back("a", loop.now()); });
  loop.add_timer(3s, [&] { fired.emplace_back("c", loop.now()); });
  const auto wall = std::chrono::steady_clock::now();
  loop.run_for(60s);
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
  loop.run_for(5s);
  EXPECT_EQ(ticks, 5);
}

TEST(VirtualLoop, NestedWaitKeepsDispatchingOtherTimers) {
  platform::VirtualLoop loop;
  std::vector<TimePoint> ticks;
  loop.add_periodic(1s, [&] { ticks.push_back(loop.now()); });
  bool nested_done = false;
  loop.add_timer(2500ms, [&] {
    loop.run_for(3s);  // a modal wait inside a handler
    nested_done = true;
  });
  loop.run_for(10s);
  EXPECT_TRUE(nested_done);
  ASSERT_EQ(ticks.size(), 10u);
  for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], TimePoint(std::chrono::seconds(i + 1)));
}

TEST(VirtualLoop, RunUntilStopsAtConditionOrTimeout) {
  platform::VirtualLoop loop;
  bool flag = false;
  loop.add_timer(2s, [&] { flag = true; });
  EXPECT_TRUE(loop.run_until([&] { return flag; }, 5s));
  EXPECT_EQ(loop.now(), TimePoint(2s));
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
  EXPECT_EQ(order, "123T");
}

TEST(VirtualLoop, CancelledTimerNeverRunsEvenWhenDueInTheSameRound) {
  platform::VirtualLoop loop;
  bool second_ran = false;
  platform::TimerId second = 0;
  loop.add_timer(1s, [&] { loop.cancel(second); });
  second = loop.add_timer(1s, [&] { second_ran = true; });
  loop.run_for(2s);
  EXPECT_FALSE(second_ran);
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
    got.append(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  });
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
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(RealLoop, QuitEndsRun) {
  platform::RealLoop loop;
  loop.add_timer(5ms, [&] { loop.quit(); });
  loop.run();
  SUCCEED();
}

}  // namespace
