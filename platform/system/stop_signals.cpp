/*
 * Blocks SIGINT, SIGTERM and any extra signals, reads them from a signalfd instead, and restores
 * the caller's mask when the object goes. If blocking fails, or the descriptor cannot be made, the
 * mask is left as it was and fd_ stays negative, so the destructor does nothing.
 */
#include "platform/system/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

StopSignals::StopSignals(std::initializer_list<int> also) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  for (const int signal : also) sigaddset(&set_, signal);
  if (::sigprocmask(SIG_BLOCK, &set_, &saved_) != 0) return;
  fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ < 0) ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

StopSignals::~StopSignals() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

int StopSignals::take() {
  signalfd_siginfo info{};
  // The descriptor is non-blocking, so with nothing pending the read fails and take() returns 0,
  // leaving received_ unchanged.
  if (fd_ < 0 || ::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  received_ = static_cast<int>(info.ssi_signo);
  return received_;
}

const char* stop_signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}

}  // namespace platform
