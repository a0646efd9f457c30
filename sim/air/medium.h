#pragma once
// The radio medium itself: it carries frames to whoever hears them, keeps
// the members of the air in or out of reach, captures what goes over it
// (a pcap file and a log of the latest frames) and runs the air's own
// timers. It knows nothing of BSS roles or of firmware records: the air
// above it decides who is meant by a frame, the listeners what they make
// of it.
//
// A listener is a station's radio. One whose firmware another thread
// drives too (a USB device, run by its bus's thread) comes with a
// StationLock: the medium then reaches it only under that lock, and takes
// what that thread reports over to the loop's thread. Everything of the
// medium's own lives on the loop's thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/loop/thread_inbox.h"
#include "platform/ring/ring_log.h"
#include "sim/air/pcap_writer.h"
#include "sim/mac/dot11.h"

namespace sim {

struct AirFrame {
  platform::TimePoint at{0};
  std::vector<std::uint8_t> bytes;
};

// Runs a function with the station's firmware to itself.
using StationLock = std::function<void(const std::function<void()>&)>;

class Medium {
 public:
  using Listener = std::size_t;
  // A member of the air that sends: it may be moved out of reach.
  using Radio = std::size_t;

  explicit Medium(platform::Loop& loop);
  ~Medium();
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  platform::TimePoint now() const { return loop_.now(); }

  // ---- listeners (ids are not reused)
  Listener add_listener(StationLock lock);
  void remove_listener(Listener listener);
  // Runs `fn` holding the listener's lock (at once when held or there is
  // none); nothing once the listener is gone.
  void locked(Listener listener, const std::function<void()>& fn);
  // Whether the listener reports from a thread of its own.
  bool on_own_thread(Listener listener) const;
  // What the listener's thread reports, over to the loop's thread, where it
  // runs under the listener's lock.
  void from_own_thread(Listener listener, std::function<void()> fn);

  // ---- frames
  // Puts `frame` on the air: whoever captures it sees it now.
  void put_on_air(const dot11::Frame& frame);
  // Offers what is on the air to each listener but `except`, under its
  // lock; `offer` decides whether that listener is meant. `meant`, when
  // given, passes over the listeners a frame cannot be for before their
  // lock is taken (on the loop's thread, from what the air knows there):
  // taking a USB device's lock wakes its bus.
  void deliver(std::optional<Listener> except, const std::function<void(Listener)>& offer,
               const std::function<bool(Listener)>& meant = {});
  // Both: a frame sent now, to whoever hears it.
  void send(const dot11::Frame& frame, std::optional<Listener> except, const std::function<void(Listener)>& offer,
            const std::function<bool(Listener)>& meant = {});

  // ---- reach
  Radio add_radio();
  bool in_range(Radio radio) const { return in_range_.at(radio); }
  void set_in_range(Radio radio, bool in_range) { in_range_.at(radio) = in_range; }

  // ---- timers, cancelled with the medium
  // Runs `fn` after `delay`, holding the listener's lock when one is named.
  void after(platform::Duration delay, std::function<void()> fn, std::optional<Listener> listener = std::nullopt);
  void every(platform::Duration period, std::function<void()> fn);

  // ---- capture
  // nullptr stops the capture.
  void capture_to(PcapWriter* writer) { capture_ = writer; }
  bool capturing() const { return capture_ != nullptr; }
  // How many of the latest frames frames() keeps (0 keeps none).
  void set_log_capacity(std::size_t entries) { log_.set_capacity(entries); }
  std::size_t log_capacity() const { return log_.capacity(); }
  const platform::RingLog<AirFrame>& frames() const { return log_; }

 private:
  struct Reach {
    StationLock lock;
    bool lock_held = false;
    std::unique_ptr<platform::ThreadInbox> inbox;
  };
  Reach* reach(Listener id) { return id < listeners_.size() ? listeners_[id].get() : nullptr; }

  platform::Loop& loop_;
  std::vector<std::unique_ptr<Reach>> listeners_;
  std::vector<bool> in_range_;
  PcapWriter* capture_ = nullptr;
  platform::RingLog<AirFrame> log_;
  std::set<platform::TimerId> timers_;
};

}  // namespace sim
