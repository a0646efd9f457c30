#pragma once
// The USB stack as a driver sees it: a device with one configuration, pipes
// opened by selecting it, and transfer requests that complete later through
// their completion routine. Completions run on the bus's own thread, never on
// the submitter's, as they do on a real host controller; a driver must guard
// what its completion routines share with its other entry points.
//
// A device model (UsbFunction) sits where the hardware would. It is only ever
// called on the bus thread (or by the synchronous control calls) with the bus's
// device lock held; whoever else touches the model (a radio medium, a test)
// does so through with_device(), under the same lock.
//
// Removal: detach() pulls the device. Every transfer waiting on it completes
// with STATUS_DEVICE_NOT_CONNECTED and USBD_STATUS_DEVICE_GONE, and so does
// every transfer submitted afterwards.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/usb/usb_descriptors.h"

namespace platform {

// Request (IRP) statuses.
constexpr std::uint32_t STATUS_SUCCESS = 0x00000000;
constexpr std::uint32_t STATUS_PENDING = 0x00000103;
constexpr std::uint32_t STATUS_UNSUCCESSFUL = 0xC0000001;
constexpr std::uint32_t STATUS_DEVICE_NOT_CONNECTED = 0xC000009D;
constexpr std::uint32_t STATUS_CANCELLED = 0xC0000120;
// Transfer (URB) statuses.
constexpr std::uint32_t USBD_STATUS_SUCCESS = 0x00000000;
constexpr std::uint32_t USBD_STATUS_STALL_PID = 0xC0000004;
constexpr std::uint32_t USBD_STATUS_DATA_OVERRUN = 0xC0000008;
constexpr std::uint32_t USBD_STATUS_DATA_UNDERRUN = 0xC0000009;
constexpr std::uint32_t USBD_STATUS_ENDPOINT_HALTED = 0xC0000030;
constexpr std::uint32_t USBD_STATUS_INVALID_PIPE_HANDLE = 0xC0000600;
constexpr std::uint32_t USBD_STATUS_DEVICE_GONE = 0xC0007000;
constexpr std::uint32_t USBD_STATUS_CANCELED = 0xC0010000;

using UsbPipeHandle = std::uint32_t;

struct UsbPipeInfo {
  UsbPipeHandle handle = 0;
  std::uint8_t endpoint = 0;
  UsbTransferType type = UsbTransferType::Bulk;
  std::uint16_t max_packet = 0;
  std::uint32_t max_transfer = 4096;
  bool is_in() const { return (endpoint & kUsbEndpointIn) != 0; }
};

// One bulk or interrupt transfer (the IRP and its URB together). The
// submitter owns it and must keep it alive until its completion has run.
struct UsbTransfer {
  UsbPipeHandle pipe = 0;
  std::span<std::uint8_t> buffer;  // IN: room for the data; OUT: the data
  std::size_t length = 0;          // bytes to send, or the most to receive
  bool short_ok = true;            // IN: a shorter packet ends the transfer
  std::function<void(UsbTransfer&)> on_complete;

  // Filled in before on_complete runs.
  std::uint32_t irp_status = STATUS_PENDING;
  std::uint32_t urb_status = USBD_STATUS_SUCCESS;
  std::size_t actual = 0;
};

// The device side of the bus.
class UsbFunction {
 public:
  virtual ~UsbFunction() = default;
  virtual std::vector<std::uint8_t> configuration_descriptor() const = 0;
  // Data arrived on an OUT endpoint; returns the transfer status (a stall
  // halts the pipe until it is reset).
  virtual std::uint32_t receive(std::uint8_t endpoint, std::span<const std::uint8_t> data) = 0;
  // The next message the device has for an IN endpoint, or nullopt while it
  // has nothing (the transfer stays pending until the device calls
  // UsbBus::wake()).
  virtual std::optional<std::vector<std::uint8_t>> send(std::uint8_t endpoint) = 0;
};

class UsbBus {
 public:
  UsbBus();
  ~UsbBus();
  UsbBus(const UsbBus&) = delete;
  UsbBus& operator=(const UsbBus&) = delete;

  void attach(UsbFunction& device);
  void detach();
  bool attached() const;

  // ---- synchronous control requests
  // The configuration descriptor, at most `max` bytes of it.
  std::optional<std::vector<std::uint8_t>> get_configuration_descriptor(std::size_t max);
  // Selects the configuration and opens a pipe for every endpoint of its
  // first interface; each pipe's largest transfer is `max_transfer`.
  std::optional<std::vector<UsbPipeInfo>> select_configuration(std::uint8_t value, std::uint32_t max_transfer);

  // ---- transfers
  // Always ends in exactly one call of the transfer's completion, on the bus
  // thread, whatever happens to the device or the pipe meanwhile.
  void submit(UsbTransfer& transfer);
  // True when the transfer was still waiting and will now complete as
  // cancelled; false when it has completed or is completing already.
  bool cancel(UsbTransfer& transfer);
  // Cancels every transfer waiting on the pipe.
  void abort_pipe(UsbPipeHandle pipe);
  // Clears a halted pipe.
  void reset_pipe(UsbPipeHandle pipe);
  bool halted(UsbPipeHandle pipe) const;

  // The device has something new for an IN endpoint.
  void wake();
  // Runs `fn` on the device model under the device lock, then lets the bus
  // look for what the device has to send; false when no device is attached.
  bool with_device(const std::function<void(UsbFunction&)>& fn);

  // Waits until the bus thread has nothing it could do now (transfers that
  // wait for the device's data do not count) and no completion runs. For
  // tests and orderly shutdown; a completion must not call it.
  void settle();

  std::uint64_t completions() const;

 private:
  struct Pipe {
    UsbPipeInfo info;
    bool halted = false;
    std::deque<UsbTransfer*> waiting;  // IN transfers waiting for data
  };

  struct Ending {
    UsbTransfer* transfer;
    std::uint32_t irp;
    std::uint32_t urb;
  };

  void run();
  bool has_work() const;
  // One round with both locks held: what the bus can do now, in order.
  void round(std::vector<UsbTransfer*>& done);
  void serve_in(Pipe& pipe, std::vector<UsbTransfer*>& done);
  static void finish(UsbTransfer& t, std::uint32_t irp, std::uint32_t urb, std::size_t actual,
                     std::vector<UsbTransfer*>& done);
  // Moves every transfer of `pipe` (all pipes when 0) to ending_.
  void end_waiting(UsbPipeHandle pipe, std::uint32_t irp, std::uint32_t urb);

  mutable std::mutex mutex_;  // the queues, pipes and flags below
  std::condition_variable wake_cv_;
  std::condition_variable idle_cv_;
  std::mutex device_mutex_;  // the device model
  UsbFunction* device_ = nullptr;
  std::map<UsbPipeHandle, Pipe> pipes_;
  UsbPipeHandle next_pipe_ = 1;
  std::deque<UsbTransfer*> submitted_;
  std::vector<Ending> ending_;
  bool poll_device_ = false;
  bool busy_ = false;
  bool stop_ = false;
  std::uint64_t completions_ = 0;
  std::thread thread_;
};

}  // namespace platform
