#pragma once
// The USB transport of the adapter: every controller operation (command,
// record read and write, adapter memory read and write) and every frame is a
// message on the bulk pipes, and everything the firmware reports comes back
// as messages on the bulk IN pipe.
//
// One read is in flight at any time; one write is in flight at any time, and
// a request message waiting for the OUT pipe always goes before any frame. At
// most one request is active: queued, in flight, then awaiting its answer.
// Its caller either waits for the answer (wait = true) or gets
// NDIS_STATUS_PENDING and hears the result through Events::request_done.
//
// Completions arrive on the bus thread. The record's lock guards the buffer
// lists and the request state; no event is called with it held, so an event
// may start the next request or hand over the next frame.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "drivers/usb/usb_messages.h"
#include "platform/ndis/ndis.h"
#include "platform/usb/usb_bus.h"

namespace usb {

// Request-kind stop bits: a set bit makes that kind fail at once.
namespace stop {
inline constexpr std::uint16_t kFrames = 0x0001;
inline constexpr std::uint16_t kRecordReads = 0x0002;
inline constexpr std::uint16_t kRecordWrites = 0x0004;
inline constexpr std::uint16_t kCommands = 0x0008;
inline constexpr std::uint16_t kMemoryReads = 0x0010;
inline constexpr std::uint16_t kMemoryWrites = 0x0020;
inline constexpr std::uint16_t kAll = 0x003F;
}  // namespace stop

// Time limits in milliseconds; -1 is none.
inline constexpr int kRecordTimeLimit = 100;
inline constexpr int kNoTimeLimit = -1;
// URB statuses after which reading stops, besides any failed request.
inline constexpr std::array<std::uint32_t, 3> kReadStoppingStatuses = {0x00010000, 0x00020000,
                                                                       platform::USBD_STATUS_ENDPOINT_HALTED};

enum class RequestKind { Command, ReadRecord, WriteRecord, ReadMemory, WriteMemory };

// The outcome of a request, and what its answer carried for the caller:
// a command's status and three responses, a record (header included), or
// the bytes read from memory.
struct RequestResult {
  RequestKind kind = RequestKind::Command;
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  std::array<std::uint16_t, 4> command{};  // status, responses 0-2
  std::vector<std::uint8_t> data;
};

enum class FrameHandover { Taken, NoBuffer, Stopped };

class UsbTransport {
 public:
  struct Settings {
    std::uint16_t read_buffers = 3;
    std::uint16_t write_buffers = 10;
  };
  // Called on the bus thread (request_done also from tick() and stop()),
  // never with the transport's lock held.
  struct Events {
    std::function<void(std::span<const std::uint8_t> descriptor_and_payload)> frame;
    // The information frame (length, type, data) without its message type.
    std::function<void(std::span<const std::uint8_t> information)> information;
    // The end of a request whose caller did not wait.
    std::function<void(const RequestResult&)> request_done;
    // A write finished and its buffer is free: time for the next transmit step.
    std::function<void()> write_done;
  };

  UsbTransport(platform::UsbBus& bus, Events events);
  ~UsbTransport();
  UsbTransport(const UsbTransport&) = delete;
  UsbTransport& operator=(const UsbTransport&) = delete;

  // Reads the configuration, opens the pipes, allocates the buffers and
  // starts reading. NDIS_STATUS_FAILURE for a device of the wrong shape.
  NDIS_STATUS start(Settings settings);
  // Stops reading and writing; every waiting request is released with
  // failure. Must not be called on the bus thread.
  void stop();
  bool started() const;
  bool reading() const;

  std::uint16_t stop_bits() const;
  void set_stop_bits(std::uint16_t bits);
  void clear_stop_bits(std::uint16_t bits);

  // ---- requests: SUCCESS, FAILURE, or PENDING when !wait
  NDIS_STATUS command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1, std::uint16_t p2, int time_limit_ms,
                      bool wait, std::array<std::uint16_t, 4>* answer = nullptr);
  // The record is copied to `record` (header included), at most its size.
  NDIS_STATUS read_record(std::uint16_t id, bool wait, std::vector<std::uint8_t>* record = nullptr);
  // `record` is the whole record, header included.
  NDIS_STATUS write_record(std::span<const std::uint8_t> record, bool wait);
  NDIS_STATUS read_memory(std::uint32_t address, std::size_t bytes, bool wait, std::vector<std::uint8_t>* data = nullptr);
  NDIS_STATUS write_memory(std::uint32_t address, std::span<const std::uint8_t> data, bool wait);
  bool request_active() const;

  // ---- frames: the transmit descriptor and the payload, sent as they are
  // but for the descriptor's Ethernet header, which frame messages leave zero
  FrameHandover send_frame(std::span<const std::uint8_t> descriptor_and_payload);
  // A frame would be taken now.
  bool can_send() const;

  // The one-second tick: counts the request's time limit down.
  void tick();

  // ---- inspection
  struct Pipes {
    platform::UsbPipeInfo in, out, interrupt;
  };
  const Pipes& pipes() const { return pipes_; }
  std::size_t free_read_buffers() const;
  std::size_t free_write_buffers() const;
  std::uint64_t silence_resets() const;

 private:
  struct Buffer {
    UsbTransport* owner = nullptr;
    platform::UsbTransfer transfer;
    std::array<std::uint8_t, usb_msg::transfer_length(usb_msg::kMessageBytes)> space{};
  };
  enum class RequestState { Idle, Queued, InFlight, Awaiting };
  struct Request {
    RequestState state = RequestState::Idle;
    RequestKind kind = RequestKind::Command;
    std::uint16_t expected = 0;  // answer type
    // A caller that blocks for it: where its result goes, and the flag it
    // waits on (both live on the caller's stack).
    RequestResult* sink = nullptr;
    bool* finished = nullptr;
    int time_limit = kNoTimeLimit;
    std::uint16_t record_id = 0;
    std::size_t memory_bytes = 0;
  };

  NDIS_STATUS run(RequestKind kind, std::uint16_t stop_bit, int time_limit, bool wait,
                  const std::function<std::size_t(std::span<std::uint8_t>)>& build, RequestResult* out,
                  std::uint16_t record_id = 0, std::size_t memory_bytes = 0);
  // With the lock held: submit the next write when none is in flight.
  void pump_locked();
  bool frame_buffer_free_locked() const;
  void submit_read_locked();
  void on_read(Buffer& b);
  void on_write(Buffer& b);
  void read_completed(Buffer& b);
  void write_completed(Buffer& b);
  // Ends the active request; returns what to report when nobody waits.
  std::optional<RequestResult> end_request_locked(RequestResult result);
  RequestResult judge(std::span<const std::uint8_t> answer) const;
  void report(std::optional<RequestResult> r);

  platform::UsbBus& bus_;
  Events events_;
  Pipes pipes_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool stopping_ = false;
  std::uint16_t stop_bits_ = 0;
  std::vector<std::unique_ptr<Buffer>> read_buffers_, write_buffers_;
  std::vector<Buffer*> free_reads_, free_writes_;
  Buffer* read_in_flight_ = nullptr;
  Buffer* write_in_flight_ = nullptr;
  // Completion routines still running (stop waits for them to leave).
  int completing_ = 0;
  Buffer* request_buffer_ = nullptr;
  std::deque<Buffer*> frames_;
  Request request_;
  std::uint64_t silence_resets_ = 0;
};

}  // namespace usb
