#include "platform/ui/qt_loop.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/ui/tests/qt_test_app.h"

KORAL_QT_TEST_APP();

using namespace std::chrono_literals;

namespace {

// A pipe whose read end a loop watches; closed with the test.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds.data()), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void put() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
  void take() {
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
  }
  std::array<int, 2> fds{};
};

// Runs Qt's own loop until `quit` is called or 30 s pass (a hung test fails
// instead of hanging).
bool exec_qt() {
  bool timed_out = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timed_out = true;
    QCoreApplication::quit();
  });
  guard.start(30000);
  QCoreApplication::exec();
  return !timed_out;
}

TEST(QtLoop, QtsLoopRunsPostedCallbacksTimersAndWatchesInOrder) {
  platform::QtLoop loop;
  Pipe pipe;
  std::vector<std::string> ran;
  loop.watch_fd(pipe.fds[0], platform::kReadable, [&](unsigned events) {
    EXPECT_EQ(events, platform::kReadable);
    pipe.take();
    ran.push_back("fd");
    QCoreApplication::quit();
  });
  loop.add_timer(30ms, [&] {
    ran.push_back("late timer");
    pipe.put();
  });
  loop.add_timer(5ms, [&] { ran.push_back("early timer"); });
  loop.post([&] { ran.push_back("posted"); });
  ASSERT_TRUE(exec_qt());
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "early timer", "late timer", "fd"}));
}

TEST(QtLoop, PeriodicTimerTicksUntilCancelled) {
  platform::QtLoop loop;
  int ticks = 0;
  platform::TimerId id = 0;
  id = loop.add_periodic(2ms, [&] {
    if (++ticks == 3) {
      loop.cancel(id);
      loop.add_timer(20ms, [] { QCoreApplication::quit(); });
    }
  });
  ASSERT_TRUE(exec_qt());
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(loop.pending(id));
}

TEST(QtLoop, NestedWaitKeepsQtEventsAndOtherTimersRunning) {
  platform::QtLoop loop;
  int loop_ticks = 0;
  bool qt_timer_fired = false;
  bool wait_returned = false;
  const auto tick = loop.add_periodic(5ms, [&] { ++loop_ticks; });
  loop.add_timer(1ms, [&] {
    QTimer::singleShot(10, [&] { qt_timer_fired = true; });
    const auto start = loop.now();
    loop.run_for(20ms);  // a modal wait inside a handler
    EXPECT_GE(loop.now() - start, 20ms);
    // However slowly a loaded machine runs us, both keep coming while we wait.
    EXPECT_TRUE(loop.run_until([&] { return qt_timer_fired && loop_ticks >= 3; }, 10s));
    wait_returned = true;
    loop.cancel(tick);
    QCoreApplication::quit();
  });
  ASSERT_TRUE(exec_qt());
  EXPECT_TRUE(wait_returned);
}

TEST(QtLoop, WaitEndsEarlyForWorkAddedFromQtOrADescriptor) {
  platform::QtLoop loop;
  Pipe pipe;
  bool posted_ran = false;
  // A Qt event handler (a click, say) posts to the loop while the loop waits
  // with nothing due for a long time.
  QTimer::singleShot(5, [&] { loop.post([&] { posted_ran = true; }); });
  const auto start = loop.now();
  EXPECT_TRUE(loop.run_until([&] { return posted_ran; }, 5s));
  EXPECT_LT(loop.now() - start, 4s);

  bool readable = false;
  loop.watch_fd(pipe.fds[0], platform::kReadable, [&](unsigned) {
    pipe.take();
    readable = true;
  });
  QTimer::singleShot(5, [&] { pipe.put(); });
  EXPECT_TRUE(loop.run_until([&] { return readable; }, 5s));
  EXPECT_LT(loop.now() - start, 4s);
}

TEST(QtLoop, TimerAddedFromAQtHandlerIsServedByQtsLoop) {
  platform::QtLoop loop;
  bool fired = false;
  QTimer::singleShot(1, [&] {
    loop.add_timer(5ms, [&] {
      fired = true;
      QCoreApplication::quit();
    });
  });
  ASSERT_TRUE(exec_qt());
  EXPECT_TRUE(fired);
}

}  // namespace
