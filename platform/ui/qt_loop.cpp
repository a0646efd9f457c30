#include "platform/ui/qt_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace platform {

namespace {
constexpr TimePoint kForever = TimePoint::max();

// Milliseconds until `deadline`, rounded up so that a wake-up is never early.
int ms_until(TimePoint deadline, TimePoint now) {
  const auto left = deadline - now;
  if (left <= Duration::zero()) return 0;
  const auto ms = (left.count() + 999) / 1000;
  return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}
}  // namespace

QtLoop::QtLoop() : epoch_(std::chrono::steady_clock::now()), pump_timer_(std::make_unique<QTimer>()) {
  pump_timer_->setSingleShot(true);
  pump_timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(pump_timer_.get(), &QTimer::timeout, [this] { pump(); });
}

QtLoop::~QtLoop() = default;

TimePoint QtLoop::now() const {
  return std::chrono::duration_cast<TimePoint>(std::chrono::steady_clock::now() - epoch_);
}

void QtLoop::schedule_changed() {
  watch_ready_fd();
  if (waiting_) {
    waiting_->quit();
    return;
  }
  if (!pumping_) arm();
}

void QtLoop::watch_ready_fd() {
  if (ready_ || ready_fd() < 0) return;
  ready_ = std::make_unique<QSocketNotifier>(ready_fd(), QSocketNotifier::Read);
  QObject::connect(ready_.get(), &QSocketNotifier::activated, [this] { on_ready(); });
}

void QtLoop::on_ready() {
  // During a nested wait the waiting loop handles the descriptors itself.
  if (waiting_) {
    waiting_->quit();
    return;
  }
  pump();
}

void QtLoop::arm() {
  if (wait_depth_ > 0) return;
  if (has_posted()) {
    pump_timer_->start(0);
    return;
  }
  const TimePoint next = next_deadline(kForever);
  if (next == kForever) {
    pump_timer_->stop();
    return;
  }
  pump_timer_->start(ms_until(next, now()));
}

void QtLoop::pump() {
  if (wait_depth_ > 0) return;
  pumping_ = true;
  dispatch_pending();
  pumping_ = false;
  arm();
}

void QtLoop::wait_until(TimePoint deadline, bool block) {
  ++wait_depth_;
  pump_timer_->stop();
  if (block) {
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    if (deadline != kForever) limit.start(ms_until(deadline, now()));
    QEventLoop* outer = std::exchange(waiting_, &wait);
    wait.exec();
    waiting_ = outer;
  } else {
    QEventLoop* outer = std::exchange(waiting_, nullptr);
    QCoreApplication::processEvents();
    waiting_ = outer;
  }
  if (has_watches()) poll_fds(Duration::zero());
  --wait_depth_;
  if (wait_depth_ == 0 && !pumping_) arm();
}

}  // namespace platform
