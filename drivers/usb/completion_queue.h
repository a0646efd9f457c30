#pragma once
// What crosses from the threads that call the miniport (and the bus thread)
// to the adapter's completion timer: a queue guarded by its own spin lock,
// filled anywhere and emptied as a whole by the timer, which makes the NDIS
// completions with no lock of the driver's held.

#include <deque>
#include <utility>

#include "platform/ndis/ndis.h"
#include "platform/ndis/spin_lock.h"

namespace usb {

template <typename T>
class CompletionQueue {
 public:
  void push(T item) {
    NdisSpinLockHeld held(lock_);
    items_.push_back(std::move(item));
  }
  std::deque<T> take_all() {
    std::deque<T> taken;
    NdisSpinLockHeld held(lock_);
    taken.swap(items_);
    return taken;
  }
  bool empty() {
    NdisSpinLockHeld held(lock_);
    return items_.empty();
  }

 private:
  NdisSpinLock lock_;
  std::deque<T> items_;
};

}  // namespace usb
