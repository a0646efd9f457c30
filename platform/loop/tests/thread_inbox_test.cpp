#include "platform/loop/thread_inbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Two threads post numbered callbacks; every one runs, on the loop's thread,
// each thread's in the order it posted them. A real loop asleep in its wait
// is woken by a post.
TEST(ThreadInbox, CallbacksFromOtherThreadsRunOnTheLoopsThreadInOrder) {
  platform::RealLoop loop;
  platform::ThreadInbox inbox(loop);
  constexpr int kEach = 500;
  std::vector<int> seen[2];
  int wrong_thread = 0;
  const auto loop_thread = std::this_thread::get_id();
  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        inbox.post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) ++wrong_thread;
          seen[t].push_back(i);
        });
      }
    });
  }
  const bool all = loop.run_until([&] { return seen[0].size() + seen[1].size() == 2 * kEach; }, 10s);
  for (auto& p : posters) p.join();
  ASSERT_TRUE(all);
  EXPECT_EQ(wrong_thread, 0);
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(s[i], i);
  }
}

TEST(ThreadInbox, WaitingCallbacksAreDroppedWithTheInbox) {
  platform::VirtualLoop loop;
  bool ran = false;
  {
    platform::ThreadInbox inbox(loop);
    std::thread([&] { inbox.post([&] { ran = true; }); }).join();
  }
  loop.run_for(1s);
  EXPECT_FALSE(ran);
}

}  // namespace
