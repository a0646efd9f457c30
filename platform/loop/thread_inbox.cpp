#include "platform/loop/thread_inbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace platform {

ThreadInbox::ThreadInbox(Loop& loop) : loop_(loop) {
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::runtime_error("eventfd failed");
  watch_ = loop_.watch_fd(wake_fd_, kReadable, [this](unsigned) { take(); });
}

ThreadInbox::~ThreadInbox() {
  loop_.unwatch(watch_);
  ::close(wake_fd_);
}

void ThreadInbox::post(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(callback));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

void ThreadInbox::take() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    callbacks.swap(waiting_);
  }
  for (auto& callback : callbacks) callback();
}

}  // namespace platform
