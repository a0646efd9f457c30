#include "airmast/session/pending_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ProcessPendingMessages, RunsWhatIsWaitingButNothingThatIsNotYetDue) {
  platform::VirtualLoop loop;
  std::vector<std::string> ran;
  loop.post([&] { ran.push_back("posted"); });
  loop.add_timer(0s, [&] { ran.push_back("due"); });
  loop.add_timer(1s, [&] { ran.push_back("later"); });
  airmast::process_pending_messages(loop);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "due"}));
  EXPECT_EQ(loop.now(), platform::TimePoint(0));
}

TEST(ProcessPendingMessages, ReturnsEvenWhenWorkKeepsPostingMoreWork) {
  platform::VirtualLoop loop;
  int rounds = 0;
  std::function<void()> again = [&] {
    ++rounds;
    loop.post(again);
  };
  loop.post(again);
  airmast::process_pending_messages(loop);
  EXPECT_GT(rounds, 1);
  EXPECT_LE(rounds, 256);
}

}  // namespace
