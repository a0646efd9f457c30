#pragma once
// Callbacks handed to a loop from other threads. A device model driven by
// its bus's own thread tells the loop's side what happened through this; the
// callbacks run on the loop's thread, in the order they were posted, at the
// loop's next dispatch (Loop::post is for the loop's own thread only).

#include <functional>
#include <mutex>
#include <vector>

#include "platform/loop/loop.h"

namespace platform {

class ThreadInbox {
 public:
  explicit ThreadInbox(Loop& loop);
  // Callbacks still waiting are dropped unrun.
  ~ThreadInbox();
  ThreadInbox(const ThreadInbox&) = delete;
  ThreadInbox& operator=(const ThreadInbox&) = delete;

  // From any thread.
  void post(std::function<void()> callback);

 private:
  void take();

  Loop& loop_;
  int wake_fd_ = -1;
  WatchId watch_ = 0;
  std::mutex mutex_;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace platform
