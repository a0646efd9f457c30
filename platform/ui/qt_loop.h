#pragma once
// The event loop of the windowed programs: the models' timers, descriptor
// watches and posted callbacks run from Qt's event loop, so that
// QApplication::exec() drives both, and a model's nested timed wait keeps
// windows painting and answering input while it waits.
//
// A QCoreApplication (or QApplication) must exist before the loop is made
// and outlive it.

#include <chrono>
#include <memory>

#include "platform/loop/loop.h"

class QEventLoop;
class QSocketNotifier;
class QTimer;

namespace platform {

class QtLoop final : public Loop {
 public:
  QtLoop();
  ~QtLoop() override;

  TimePoint now() const override;

 protected:
  void wait_until(TimePoint deadline, bool block) override;
  void schedule_changed() override;

 private:
  // Runs what is due when Qt's own loop is in charge, then plans the next wake-up.
  void pump();
  void arm();
  void on_ready();
  void watch_ready_fd();

  std::chrono::steady_clock::time_point epoch_;
  std::unique_ptr<QTimer> pump_timer_;
  std::unique_ptr<QSocketNotifier> ready_;
  // The innermost nested wait, which a new timer, watch or posting ends early
  // so that the loop can look again at what is due.
  QEventLoop* waiting_ = nullptr;
  int wait_depth_ = 0;
  bool pumping_ = false;
};

}  // namespace platform
