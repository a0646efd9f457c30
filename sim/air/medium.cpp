/*
 * Keeps listeners by index: removing one empties its slot, so ids stay valid and are never reused.
 * Each listener may carry a lock and, with it, an inbox onto the loop's thread. Timers are tracked
 * in a set so that the destructor cancels every one still pending.
 */
#include "sim/air/medium.h"

namespace sim {

Medium::Medium(platform::Loop& loop) : loop_(loop) {}

Medium::~Medium() {
  // One-shot timers erase themselves when they fire, so only pending and periodic ones remain
  // here.
  for (platform::TimerId id : timers_) loop_.cancel(id);
}

Medium::Listener Medium::add_listener(StationLock lock) {
  auto r = std::make_unique<Reach>();
  r->lock = std::move(lock);
  // Only a locked listener gets an inbox, which is what on_own_thread() checks.
  if (r->lock) r->inbox = std::make_unique<platform::ThreadInbox>(loop_);
  listeners_.push_back(std::move(r));
  return listeners_.size() - 1;
}

void Medium::remove_listener(Listener id) {
  if (id < listeners_.size()) listeners_[id].reset();
}

void Medium::locked(Listener id, const std::function<void()>& fn) {
  Reach* r = reach(id);
  if (!r) return;
  // lock_held lets a locked() call nested inside fn run directly instead of taking the lock a
  // second time.
  if (!r->lock || r->lock_held) {
    fn();
    return;
  }
  r->lock([&] {
    r->lock_held = true;
    fn();
    r->lock_held = false;
  });
}

bool Medium::on_own_thread(Listener id) const {
  return id < listeners_.size() && listeners_[id] && listeners_[id]->inbox;
}

void Medium::from_own_thread(Listener id, std::function<void()> fn) {
  // Needs a listener for which on_own_thread() is true; if it is removed before the post runs,
  // locked() does nothing.
  listeners_[id]->inbox->post([this, id, fn = std::move(fn)] { locked(id, fn); });
}

void Medium::put_on_air(const dot11::Frame& frame) {
  // Nothing keeps the bytes, so the frame is not serialized.
  if (!capture_ && log_.capacity() == 0) return;
  std::vector<std::uint8_t> bytes = frame.emit();
  if (capture_) capture_->write(loop_.now(), bytes);
  log_.push_back(AirFrame{loop_.now(), std::move(bytes)});
}

void Medium::deliver(std::optional<Listener> except, const std::function<void(Listener)>& offer,
                     const std::function<bool(Listener)>& meant) {
  for (Listener id = 0; id < listeners_.size(); ++id) {
    if (!listeners_[id] || id == except || (meant && !meant(id))) continue;
    locked(id, [&] { offer(id); });
  }
}

void Medium::send(const dot11::Frame& frame, std::optional<Listener> except,
                  const std::function<void(Listener)>& offer, const std::function<bool(Listener)>& meant) {
  put_on_air(frame);
  deliver(except, offer, meant);
}

Medium::Radio Medium::add_radio() {
  in_range_.push_back(true);
  return in_range_.size() - 1;
}

void Medium::after(platform::Duration delay, std::function<void()> fn, std::optional<Listener> listener) {
  // Shared so the callback can read the id that add_timer returns only after the callback is
  // built.
  auto timer = std::make_shared<platform::TimerId>(0);
  *timer = loop_.add_timer(delay, [this, timer, listener, fn = std::move(fn)] {
    timers_.erase(*timer);
    if (listener) {
      locked(*listener, fn);
    } else {
      fn();
    }
  });
  timers_.insert(*timer);
}

void Medium::every(platform::Duration period, std::function<void()> fn) {
  timers_.insert(loop_.add_periodic(period, std::move(fn)));
}

}  // namespace sim
