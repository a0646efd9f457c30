/*
 * UsbBus runs one worker thread that moves transfers between callers and an attached UsbFunction.
 * Callers add transfers to submitted_ or early endings to ending_ under mutex_, then notify
 * wake_cv_. Each round, run holds device_mutex_ then mutex_. It finishes the endings and routes
 * submitted transfers: OUT goes straight to receive, IN joins its pipe's waiting queue. While
 * poll_device_ is set, it asks the device for messages for waiting IN transfers. Completion
 * callbacks run after both locks are released, and settle waits on idle_cv_ until no round is
 * running and none is due.
 */
#include "platform/usb/usb_bus.h"

#include <algorithm>

namespace platform {

namespace {
// Set while the bus thread runs a round with its locks held.
thread_local bool in_round = false;
}  // namespace

// The bus thread starts here and waits in run until there is work.
UsbBus::UsbBus() : thread_([this] { run(); }) {}

UsbBus::~UsbBus() {
  {
    std::lock_guard lock(mutex_);
    // Pipe 0 means every pipe; pending transfers go to ending_ before stop_ is set, and run keeps
    // going until those have completed.
    end_waiting(0, STATUS_CANCELLED, USBD_STATUS_CANCELED);
    stop_ = true;
  }
  wake_cv_.notify_all();
  thread_.join();
}

void UsbBus::attach(UsbFunction& device) {
  // Both locks, device first as in run, so a round never sees the device change midway.
  std::lock_guard device_lock(device_mutex_);
  std::lock_guard lock(mutex_);
  device_ = &device;
  // Old pipes are dropped, so select_configuration must follow before transfers can be routed.
  pipes_.clear();
}

void UsbBus::detach() {
  {
    std::lock_guard device_lock(device_mutex_);
    std::lock_guard lock(mutex_);
    device_ = nullptr;
    end_waiting(0, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE);
  }
  wake_cv_.notify_all();
}

bool UsbBus::attached() const {
  std::lock_guard lock(mutex_);
  return device_ != nullptr;
}

std::optional<std::vector<std::uint8_t>> UsbBus::get_configuration_descriptor(std::size_t max) {
  std::lock_guard device_lock(device_mutex_);
  if (device_ == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes = device_->configuration_descriptor();
  // Truncates to what the caller asked for; e.g. max 9 gives only the configuration header.
  if (bytes.size() > max) bytes.resize(max);
  return bytes;
}

std::optional<std::vector<UsbPipeInfo>> UsbBus::select_configuration(std::uint8_t value,
                                                                     std::uint32_t max_transfer) {
  std::lock_guard device_lock(device_mutex_);
  std::lock_guard lock(mutex_);
  if (device_ == nullptr) return std::nullopt;
  const auto config = UsbConfigurationDescriptor::parse(device_->configuration_descriptor());
  // A mismatched value, an unparsable descriptor or no interface returns nullopt and leaves the
  // open pipes as they were.
  if (!config || config->value != value || config->interfaces.empty()) return std::nullopt;
  // Pending transfers are cancelled before the pipes are replaced, since their handles stop being
  // valid.
  end_waiting(0, STATUS_CANCELLED, USBD_STATUS_CANCELED);
  pipes_.clear();
  std::vector<UsbPipeInfo> opened;
  // Only the first interface's endpoints become pipes.
  for (const UsbEndpointDescriptor& e : config->interfaces.front().endpoints) {
    // Handles come from next_pipe_, so each selection hands out new ones and an old handle then
    // completes with an invalid-pipe status.
    UsbPipeInfo info{next_pipe_++, e.address, e.type, e.max_packet, max_transfer};
    pipes_[info.handle].info = info;
    opened.push_back(info);
  }
  wake_cv_.notify_all();
  return opened;
}

void UsbBus::submit(UsbTransfer& transfer) {
  // Statuses are reset before the bus thread can see the transfer; the caller keeps it alive until
  // on_complete runs.
  transfer.irp_status = STATUS_PENDING;
  transfer.urb_status = USBD_STATUS_SUCCESS;
  transfer.actual = 0;
  {
    std::lock_guard lock(mutex_);
    submitted_.push_back(&transfer);
  }
  wake_cv_.notify_all();
}

bool UsbBus::cancel(UsbTransfer& transfer) {
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    auto take = [&](std::deque<UsbTransfer*>& q) {
      auto it = std::find(q.begin(), q.end(), &transfer);
      if (it == q.end()) return false;
      q.erase(it);
      return true;
    };
    found = take(submitted_);
    // Stops searching once the transfer is found.
    for (auto& [handle, pipe] : pipes_) found = found || take(pipe.waiting);
    // Completion is queued for the bus thread rather than done here, so callbacks run only on that
    // thread and a transfer is found, and ended, at most once.
    if (found) ending_.push_back({&transfer, STATUS_CANCELLED, USBD_STATUS_CANCELED});
  }
  if (found) wake_cv_.notify_all();
  return found;
}

void UsbBus::abort_pipe(UsbPipeHandle pipe) {
  {
    std::lock_guard lock(mutex_);
    end_waiting(pipe, STATUS_CANCELLED, USBD_STATUS_CANCELED);
  }
  wake_cv_.notify_all();
}

void UsbBus::reset_pipe(UsbPipeHandle pipe) {
  {
    std::lock_guard lock(mutex_);
    // Unknown handles are ignored.
    if (auto it = pipes_.find(pipe); it != pipes_.end()) it->second.halted = false;
    // Reads left waiting on the halted pipe can be served again.
    poll_device_ = true;
  }
  wake_cv_.notify_all();
}

bool UsbBus::halted(UsbPipeHandle pipe) const {
  std::lock_guard lock(mutex_);
  auto it = pipes_.find(pipe);
  return it != pipes_.end() && it->second.halted;
}

// Pipe 0 selects every pipe; matching transfers complete with zero bytes on the next round.
// Callers hold mutex_.
void UsbBus::end_waiting(UsbPipeHandle pipe, std::uint32_t irp, std::uint32_t urb) {
  for (auto it = submitted_.begin(); it != submitted_.end();) {
    if (pipe == 0 || (*it)->pipe == pipe) {
      ending_.push_back({*it, irp, urb});
      it = submitted_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [handle, p] : pipes_) {
    if (pipe != 0 && handle != pipe) continue;
    for (UsbTransfer* t : p.waiting) ending_.push_back({t, irp, urb});
    p.waiting.clear();
  }
}

void UsbBus::wake() {
  if (in_round) {
    // From inside a device call of the bus thread: it looks again before it
    // waits, and mutex_ is held by that very round.
    poll_device_ = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    poll_device_ = true;
  }
  wake_cv_.notify_all();
}

// fn runs under device_mutex_, which each round holds too, so it never overlaps a device call from
// the bus thread; it must not call bus methods that take device_mutex_.
bool UsbBus::with_device(const std::function<void(UsbFunction&)>& fn) {
  std::lock_guard device_lock(device_mutex_);
  if (device_ == nullptr) return false;
  fn(*device_);
  {
    // Whatever was done may have given the device something to say.
    std::lock_guard lock(mutex_);
    poll_device_ = true;
  }
  wake_cv_.notify_all();
  return true;
}

void UsbBus::settle() {
  std::unique_lock lock(mutex_);
  // Reads waiting on an empty IN pipe are not work, so they do not keep settle waiting.
  idle_cv_.wait(lock, [this] { return !busy_ && !has_work(); });
}

std::uint64_t UsbBus::completions() const {
  std::lock_guard lock(mutex_);
  return completions_;
}

// Waiting IN transfers are not counted: only a poll request makes the thread look at the device
// again.
bool UsbBus::has_work() const { return !submitted_.empty() || !ending_.empty() || poll_device_; }

void UsbBus::finish(UsbTransfer& t, std::uint32_t irp, std::uint32_t urb, std::size_t actual,
                    std::vector<UsbTransfer*>& done) {
  t.irp_status = irp;
  t.urb_status = urb;
  t.actual = actual;
  // Only records the outcome; run calls the callbacks once the locks are released.
  done.push_back(&t);
}

void UsbBus::serve_in(Pipe& pipe, std::vector<UsbTransfer*>& done) {
  // Serves waiting transfers oldest first while the device has a message for this endpoint.
  while (!pipe.waiting.empty() && !pipe.halted && device_ != nullptr) {
    std::optional<std::vector<std::uint8_t>> message = device_->send(pipe.info.endpoint);
    if (!message) return;
    UsbTransfer& t = *pipe.waiting.front();
    pipe.waiting.pop_front();
    // room is the smaller of length and buffer size; e.g. length 64 with a 256-byte buffer gives
    // 64.
    const std::size_t room = std::min(t.length, t.buffer.size());
    if (message->size() > room) {
      // The device said more than the transfer had room for: nothing of it
      // is delivered.
      finish(t, STATUS_UNSUCCESSFUL, USBD_STATUS_DATA_OVERRUN, 0, done);
    } else if (message->size() < t.length && !t.short_ok) {
      std::copy(message->begin(), message->end(), t.buffer.begin());
      finish(t, STATUS_UNSUCCESSFUL, USBD_STATUS_DATA_UNDERRUN, message->size(), done);
    } else {
      std::copy(message->begin(), message->end(), t.buffer.begin());
      finish(t, STATUS_SUCCESS, USBD_STATUS_SUCCESS, message->size(), done);
    }
  }
}

void UsbBus::round(std::vector<UsbTransfer*>& done) {
  // Early endings complete first, with zero bytes.
  for (const Ending& e : ending_) finish(*e.transfer, e.irp, e.urb, 0, done);
  ending_.clear();
  while (!submitted_.empty()) {
    UsbTransfer& t = *submitted_.front();
    submitted_.pop_front();
    auto it = pipes_.find(t.pipe);
    // The checks run in a fixed order: stopping, then no device, then unknown pipe, then a halted
    // pipe.
    if (stop_) {
      finish(t, STATUS_CANCELLED, USBD_STATUS_CANCELED, 0, done);
    } else if (device_ == nullptr) {
      finish(t, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE, 0, done);
    } else if (it == pipes_.end()) {
      finish(t, STATUS_UNSUCCESSFUL, USBD_STATUS_INVALID_PIPE_HANDLE, 0, done);
    } else if (it->second.halted) {
      finish(t, STATUS_UNSUCCESSFUL, USBD_STATUS_ENDPOINT_HALTED, 0, done);
    } else if (it->second.info.is_in()) {
      // Not served here: the poll loop below reads the device for every waiting transfer.
      it->second.waiting.push_back(&t);
      poll_device_ = true;
    } else {
      // No more than the buffer holds is sent, even if length says more.
      const std::size_t length = std::min(t.length, t.buffer.size());
      const std::uint32_t status = device_->receive(it->second.info.endpoint, t.buffer.first(length));
      // Only a stall halts the pipe; other failures leave it usable.
      if (status == USBD_STATUS_STALL_PID) it->second.halted = true;
      // A device answering an OUT message may have its answer ready at once.
      poll_device_ = true;
      if (status == USBD_STATUS_SUCCESS) {
        finish(t, STATUS_SUCCESS, status, length, done);
      } else {
        finish(t, STATUS_UNSUCCESSFUL, status, 0, done);
      }
    }
  }
  // Repeated because device calls while serving may request another poll through wake.
  while (poll_device_) {
    poll_device_ = false;
    for (auto& [handle, pipe] : pipes_) serve_in(pipe, done);
  }
}

void UsbBus::run() {
  std::vector<UsbTransfer*> done;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_cv_.wait(lock, [this] { return stop_ || has_work(); });
      // After stop_ rounds continue until the queues are empty, so every pending transfer still
      // completes.
      if (stop_ && !has_work()) return;
      // busy_ is set under the lock so settle sees a round in progress between the two lock
      // scopes.
      busy_ = true;
    }
    {
      // Lock order everywhere: device, then queues.
      std::lock_guard device_lock(device_mutex_);
      std::lock_guard lock(mutex_);
      in_round = true;
      round(done);
      in_round = false;
    }
    // Completion routines run with no bus lock held: they may submit,
    // cancel or take their own locks.
    for (UsbTransfer* t : done) {
      if (t->on_complete) t->on_complete(*t);
    }
    {
      std::lock_guard lock(mutex_);
      // completions_ and busy_ change together under mutex_, so settle never wakes with callbacks
      // still running.
      completions_ += done.size();
      busy_ = false;
    }
    done.clear();
    // Wakes settle after busy_ is cleared.
    idle_cv_.notify_all();
  }
}

}  // namespace platform
