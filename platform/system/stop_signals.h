#pragma once
// SIGINT and SIGTERM as a descriptor an event loop watches, for programs
// that run until they are told to stop. While an instance lives both are
// blocked, so they arrive only through fd(); a signal a shell had ignored
// for a background job arrives too, since a blocked signal is kept.

#include <signal.h>

#include <initializer_list>

namespace platform {

class StopSignals {
 public:
  // `also`: further signals a program takes through the same descriptor
  // (take() returns them; only the program knows what they mean).
  explicit StopSignals(std::initializer_list<int> also = {});
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // -1 when the descriptor could not be made (the signals then act as before).
  int fd() const { return fd_; }
  // Reads what arrived: the signal's number, or 0 when nothing did.
  int take();
  // The last signal take() found, or 0.
  int received() const { return received_; }

 private:
  sigset_t set_{};
  sigset_t saved_{};
  int fd_ = -1;
  int received_ = 0;
};

// "SIGINT", "SIGTERM", else "a signal".
const char* stop_signal_name(int signal);

}  // namespace platform
