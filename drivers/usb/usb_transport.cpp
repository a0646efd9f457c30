/*
 * Talks to the adapter over USB through three pipes: start checks the configuration descriptor,
 * demands exactly one bulk IN, one bulk OUT and one interrupt pipe, and builds fixed pools of read
 * and write buffers. One read is kept outstanding and recycled on each completion, which sorts
 * each message into a received frame, an information frame or a request answer. Writes go through
 * pump_locked one at a time, a queued request message ahead of queued frames. A request moves
 * Queued, InFlight, Awaiting and back to Idle through end_request_locked, which either fills a
 * blocked caller's stack result or hands the result to request_done outside the lock. tick counts
 * time limits down, and stop cancels both transfers and waits for the completions to leave.
 */
#include "drivers/usb/usb_transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "drivers/core/hw/mac_defs.h"

namespace usb {

namespace {

using usb_msg::word;
namespace type = usb_msg::type;

constexpr std::size_t kDescriptorFirstRead = 1024;
// Passed to select_configuration as the largest transfer size the pipes are opened for.
constexpr std::uint32_t kMaxTransfer = 4096;

// Gives the message type a request kind goes out as; answer_to turns it into the answer type that
// judge expects.
std::uint16_t request_type(RequestKind kind) {
  switch (kind) {
    case RequestKind::Command: return type::kCommand;
    case RequestKind::ReadRecord: return type::kReadRecord;
    case RequestKind::WriteRecord: return type::kWriteRecord;
    case RequestKind::ReadMemory: return type::kReadMemory;
    case RequestKind::WriteMemory: return type::kWriteMemory;
  }
  return 0;
}

}  // namespace

UsbTransport::UsbTransport(platform::UsbBus& bus, Events events) : bus_(bus), events_(std::move(events)) {}

UsbTransport::~UsbTransport() { stop(); }

NDIS_STATUS UsbTransport::start(Settings settings) {
  // The configuration descriptor: a first read of 1024 bytes tells its size.
  auto bytes = bus_.get_configuration_descriptor(kDescriptorFirstRead);
  if (!bytes) return NDIS_STATUS_FAILURE;
  const std::size_t total = platform::UsbConfigurationDescriptor::total_length(*bytes);
  // For example, a total of 1500 bytes exceeds the 1024 read first, so the descriptor is read
  // again at 1500 bytes; a total of 600 keeps the first read.
  if (total > kDescriptorFirstRead) bytes = bus_.get_configuration_descriptor(total);
  if (!bytes) return NDIS_STATUS_FAILURE;
  const auto config = platform::UsbConfigurationDescriptor::parse(*bytes);
  // The device must present exactly one interface, and selecting its configuration must yield
  // exactly three pipes.
  if (!config || config->interfaces.size() != 1) return NDIS_STATUS_FAILURE;
  const auto pipes = bus_.select_configuration(config->value, kMaxTransfer);
  if (!pipes || pipes->size() != 3) return NDIS_STATUS_FAILURE;
  // Each pipe kind is counted, so two bulk IN pipes fail the start even though three pipes came
  // back.
  int in = 0, out = 0, interrupt = 0;
  Pipes found;
  for (const platform::UsbPipeInfo& p : *pipes) {
    if (p.type == platform::UsbTransferType::Bulk && p.is_in()) {
      found.in = p;
      ++in;
    } else if (p.type == platform::UsbTransferType::Bulk) {
      found.out = p;
      ++out;
    } else if (p.type == platform::UsbTransferType::Interrupt) {
      found.interrupt = p;
      ++interrupt;
    }
  }
  if (in != 1 || out != 1 || interrupt != 1) return NDIS_STATUS_FAILURE;
  if (settings.read_buffers == 0 || settings.write_buffers == 0) return NDIS_STATUS_FAILURE;

  // The device is inspected without the lock; only installing the pipes and buffers takes it, and
  // a start while already started fails.
  std::lock_guard lock(mutex_);
  if (started_) return NDIS_STATUS_FAILURE;
  pipes_ = found;
  read_buffers_.clear();
  write_buffers_.clear();
  free_reads_.clear();
  free_writes_.clear();
  for (std::uint16_t i = 0; i < settings.read_buffers; ++i) {
    auto b = std::make_unique<Buffer>();
    b->owner = this;
    b->transfer.pipe = pipes_.in.handle;
    // Reads always ask for a whole message; short_ok lets a shorter transfer complete normally,
    // and actual then tells how much arrived.
    b->transfer.buffer = std::span(b->space).first(usb_msg::kMessageBytes);
    b->transfer.length = usb_msg::kMessageBytes;
    b->transfer.short_ok = true;
    Buffer* raw = b.get();
    // The completion finds its buffer through the captured pointer; the unique_ptr in
    // read_buffers_ keeps that pointer valid until the lists are cleared at the next start.
    b->transfer.on_complete = [raw](platform::UsbTransfer&) { raw->owner->read_completed(*raw); };
    free_reads_.push_back(raw);
    read_buffers_.push_back(std::move(b));
  }
  for (std::uint16_t i = 0; i < settings.write_buffers; ++i) {
    auto b = std::make_unique<Buffer>();
    b->owner = this;
    // A write buffer's span and length are set for each message, in run() or send_frame().
    b->transfer.pipe = pipes_.out.handle;
    Buffer* raw = b.get();
    b->transfer.on_complete = [raw](platform::UsbTransfer&) { raw->owner->write_completed(*raw); };
    free_writes_.push_back(raw);
    write_buffers_.push_back(std::move(b));
  }
  started_ = true;
  stopping_ = false;
  stop_bits_ = 0;
  request_ = Request{};
  // Requests need a read in flight to hear their answer, so the first read is submitted before
  // start returns.
  submit_read_locked();
  return NDIS_STATUS_SUCCESS;
}

void UsbTransport::stop() {
  std::optional<RequestResult> released;
  {
    std::unique_lock lock(mutex_);
    if (!started_) return;
    // Setting every stop bit first makes new requests and frames fail while the lock is dropped
    // for the cancels.
    stop_bits_ = stop::kAll;
    stopping_ = true;
    Buffer* read = read_in_flight_;
    Buffer* write = write_in_flight_;
    // The lock is dropped across the cancels because the completion routines take it, and they
    // must run for the wait below to end.
    lock.unlock();
    // A transfer that is already completing cannot be cancelled; its
    // completion clears the in-flight mark all the same.
    if (read) bus_.cancel(read->transfer);
    if (write) bus_.cancel(write->transfer);
    lock.lock();
    // Waiting on completing_ as well keeps stop from returning while a completion routine is still
    // running its events.
    changed_.wait(lock, [this] {
      return read_in_flight_ == nullptr && write_in_flight_ == nullptr && completing_ == 0;
    });
    // Queued frames are dropped unsent; their buffers go back to the free list.
    for (Buffer* b : frames_) free_writes_.push_back(b);
    frames_.clear();
    if (request_buffer_) {
      free_writes_.push_back(request_buffer_);
      request_buffer_ = nullptr;
    }
    // An active request ends with a default result, whose status is failure; a blocked caller is
    // woken, otherwise the result is reported once the lock is released.
    if (request_.state != RequestState::Idle) {
      RequestResult failed;
      failed.kind = request_.kind;
      released = end_request_locked(failed);
    }
    started_ = false;
  }
  report(std::move(released));
}

bool UsbTransport::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool UsbTransport::reading() const {
  std::lock_guard lock(mutex_);
  return read_in_flight_ != nullptr;
}

std::uint16_t UsbTransport::stop_bits() const {
  std::lock_guard lock(mutex_);
  return stop_bits_;
}

void UsbTransport::set_stop_bits(std::uint16_t bits) {
  std::lock_guard lock(mutex_);
  // Bits accumulate; only clear_stop_bits or the next start removes them.
  stop_bits_ |= bits;
}

void UsbTransport::clear_stop_bits(std::uint16_t bits) {
  std::lock_guard lock(mutex_);
  stop_bits_ = static_cast<std::uint16_t>(stop_bits_ & ~bits);
}

bool UsbTransport::request_active() const {
  std::lock_guard lock(mutex_);
  return request_.state != RequestState::Idle;
}

std::size_t UsbTransport::free_read_buffers() const {
  std::lock_guard lock(mutex_);
  return free_reads_.size();
}

std::size_t UsbTransport::free_write_buffers() const {
  std::lock_guard lock(mutex_);
  return free_writes_.size();
}

std::uint64_t UsbTransport::silence_resets() const {
  std::lock_guard lock(mutex_);
  return silence_resets_;
}

// ---- requests

NDIS_STATUS UsbTransport::command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1, std::uint16_t p2,
                                  int time_limit_ms, bool wait, std::array<std::uint16_t, 4>* answer) {
  RequestResult r;
  const NDIS_STATUS s = run(RequestKind::Command, stop::kCommands, time_limit_ms, wait,
                            [&](std::span<std::uint8_t> out) { return usb_msg::command(out, code, p0, p1, p2); }, &r);
  // A failing status still comes back: the raw command request shows it.
  if (answer) *answer = r.command;
  return s;
}

NDIS_STATUS UsbTransport::read_record(std::uint16_t id, bool wait, std::vector<std::uint8_t>* record) {
  RequestResult r;
  const NDIS_STATUS s = run(RequestKind::ReadRecord, stop::kRecordReads, kRecordTimeLimit, wait,
                            [&](std::span<std::uint8_t> out) { return usb_msg::read_record(out, id); }, &r, id);
  // The record is handed out only on success; on failure the caller's vector is left as it was.
  if (record && s == NDIS_STATUS_SUCCESS) *record = std::move(r.data);
  return s;
}

NDIS_STATUS UsbTransport::write_record(std::span<const std::uint8_t> record, bool wait) {
  return run(RequestKind::WriteRecord, stop::kRecordWrites, kRecordTimeLimit, wait,
             [&](std::span<std::uint8_t> out) { return usb_msg::write_record(out, record); }, nullptr);
}

NDIS_STATUS UsbTransport::read_memory(std::uint32_t address, std::size_t bytes, bool wait,
                                      std::vector<std::uint8_t>* data) {
  RequestResult r;
  const NDIS_STATUS s = run(RequestKind::ReadMemory, stop::kMemoryReads, kRecordTimeLimit, wait,
                            [&](std::span<std::uint8_t> out) { return usb_msg::read_memory(out, address, bytes); },
                            &r, 0, bytes);
  if (data && s == NDIS_STATUS_SUCCESS) *data = std::move(r.data);
  return s;
}

NDIS_STATUS UsbTransport::write_memory(std::uint32_t address, std::span<const std::uint8_t> data, bool wait) {
  return run(RequestKind::WriteMemory, stop::kMemoryWrites, kRecordTimeLimit, wait,
             [&](std::span<std::uint8_t> out) { return usb_msg::write_memory(out, address, data); }, nullptr);
}

// Builds one request message in a free write buffer and queues it; with wait the caller blocks on
// changed_ until end_request_locked sets the flag this frame owns, otherwise PENDING comes back
// and the end arrives through request_done.
NDIS_STATUS UsbTransport::run(RequestKind kind, std::uint16_t stop_bit, int time_limit, bool wait,
                              const std::function<std::size_t(std::span<std::uint8_t>)>& build, RequestResult* out,
                              std::uint16_t record_id, std::size_t memory_bytes) {
  std::unique_lock lock(mutex_);
  // A kind whose stop bit is set fails before any other state is checked.
  if (stop_bits_ & stop_bit) return NDIS_STATUS_FAILURE;
  // A request needs a read in flight to hear its answer, at most one request may be active, and it
  // needs a free write buffer.
  if (!started_ || stopping_ || read_in_flight_ == nullptr || request_.state != RequestState::Idle ||
      free_writes_.empty()) {
    return NDIS_STATUS_FAILURE;
  }
  // The buffer is only looked at here: a builder returning 0 leaves it on the free list.
  Buffer* b = free_writes_.back();
  const std::size_t length = build(std::span(b->space).first(usb_msg::kMessageBytes));
  if (length == 0) return NDIS_STATUS_FAILURE;
  free_writes_.pop_back();
  const std::size_t transfer = usb_msg::transfer_length(length);
  // The bytes between the message's end and transfer_length are zeroed, and the padded length is
  // what goes out.
  std::fill(b->space.begin() + static_cast<std::ptrdiff_t>(length),
            b->space.begin() + static_cast<std::ptrdiff_t>(transfer), 0);
  b->transfer.buffer = std::span(b->space).first(transfer);
  b->transfer.length = transfer;
  request_ = Request{};
  request_.state = RequestState::Queued;
  request_.kind = kind;
  request_.expected = usb_msg::answer_to(request_type(kind));
  RequestResult result;
  bool finished = false;
  // result and finished live on this stack frame; end_request_locked writes through these pointers
  // and clears them before this frame returns, whether by answer or by the timeout below.
  if (wait) {
    request_.sink = &result;
    request_.finished = &finished;
  }
  request_.time_limit = time_limit;
  request_.record_id = record_id;
  request_.memory_bytes = memory_bytes;
  request_buffer_ = b;
  // pump_locked sends the message now when no write is in flight; otherwise on_write sends it
  // before any queued frame.
  pump_locked();
  if (!wait) return NDIS_STATUS_PENDING;
  // The one-second tick gives up on a silent adapter. A caller that runs on
  // the tick's own thread would wait for it forever, so the wait itself ends
  // one second after the time limit at the latest.
  const auto bound = std::chrono::milliseconds(time_limit < 0 ? 10000 : time_limit + 1000);
  if (!changed_.wait_for(lock, bound, [&finished] { return finished; })) {
    // sink is still set, so this failure result goes into result and nothing is reported.
    end_request_locked(RequestResult{});
  }
  if (out) *out = result;
  // result.status stays failure unless an answer was judged a success.
  return result.status;
}

std::optional<RequestResult> UsbTransport::end_request_locked(RequestResult result) {
  result.kind = request_.kind;
  RequestResult* sink = request_.sink;
  bool* finished = request_.finished;
  request_.sink = nullptr;
  request_.finished = nullptr;
  if (request_buffer_ && request_.state == RequestState::Queued) {
    // Never sent: its buffer goes straight back.
    free_writes_.push_back(request_buffer_);
    request_buffer_ = nullptr;
  }
  // In the Awaiting state on_write has already taken the buffer back, so nothing is left to
  // release.
  const bool sent = request_.state == RequestState::InFlight;
  request_.state = RequestState::Idle;
  request_.time_limit = kNoTimeLimit;
  if (sent) {
    // The message is still on its way out; its completion gives the buffer
    // back, and the next request may start meanwhile.
    request_buffer_ = nullptr;
  }
  // Wakes both a blocked run() and stop(), which wait on the same condition.
  changed_.notify_all();
  // A blocked caller gets the result through its own pointers; only for a caller that did not wait
  // is it returned, to be reported after the lock is dropped.
  if (sink) {
    *sink = std::move(result);
    *finished = true;
    return std::nullopt;
  }
  return result;
}

// Checks an answer against the active request; anything that does not match keeps the failure
// status set here.
RequestResult UsbTransport::judge(std::span<const std::uint8_t> m) const {
  RequestResult r;
  r.kind = request_.kind;
  r.status = NDIS_STATUS_FAILURE;
  // The first word must be the answer type that answer_to gave for the request's message type.
  if (m.size() < 4 || word(m, 0) != request_.expected) return r;
  const std::uint16_t first = word(m, 1);
  switch (request_.kind) {
    case RequestKind::Command:
      // A command answer needs five words: type, status and three responses.
      if (m.size() < 10) return r;
      r.command = {first, word(m, 2), word(m, 3), word(m, 4)};
      if (usb_msg::status_ok(first)) r.status = NDIS_STATUS_SUCCESS;
      return r;
    case RequestKind::WriteRecord:
    case RequestKind::WriteMemory:
      if (usb_msg::status_ok(first)) r.status = NDIS_STATUS_SUCCESS;
      return r;
    case RequestKind::ReadRecord: {
      // A non-zero length, the id asked for, and all the words the length
      // promises within the message.
      if (m.size() < 6 || first == 0 || word(m, 2) != request_.record_id) return r;
      // A length word of 3 gives size 3*2+2 = 8 bytes, the length word plus three words, copied
      // from byte 2 on; a 9-byte message then fails because 8 > 7.
      const std::size_t size = std::size_t{first} * 2 + 2;
      if (size > m.size() - 2) return r;
      r.data.assign(m.begin() + 2, m.begin() + 2 + static_cast<std::ptrdiff_t>(size));
      r.status = NDIS_STATUS_SUCCESS;
      return r;
    }
    case RequestKind::ReadMemory: {
      // The length word must equal the byte count asked for, and that many bytes must follow the
      // four-byte head; asking for 16 bytes needs a message of at least 20.
      if (first != request_.memory_bytes || first > m.size() - 4) return r;
      r.data.assign(m.begin() + 4, m.begin() + 4 + first);
      r.status = NDIS_STATUS_SUCCESS;
      return r;
    }
  }
  return r;
}

void UsbTransport::report(std::optional<RequestResult> r) {
  if (r && events_.request_done) events_.request_done(*r);
}

// Counts the active request's limit down by one second per call; a request with limit -1 never
// times out here.
void UsbTransport::tick() {
  std::optional<RequestResult> gave_up;
  {
    std::lock_guard lock(mutex_);
    if (request_.state == RequestState::Idle || request_.time_limit < 0) return;
    // For example, 1500 ms drops to 500 on one tick and to 0 (clamped) on the next, which ends the
    // request as failed.
    request_.time_limit = std::max(0, request_.time_limit - 1000);
    if (request_.time_limit == 0) gave_up = end_request_locked(RequestResult{});
  }
  report(std::move(gave_up));
}

// ---- writing

FrameHandover UsbTransport::send_frame(std::span<const std::uint8_t> frame) {
  std::lock_guard lock(mutex_);
  if ((stop_bits_ & stop::kFrames) || !started_ || stopping_) return FrameHandover::Stopped;
  // A message holds at least its type word; an empty one would also go out
  // as the zero-length transfer that rounding up is there to avoid.
  if (frame.size() < 2 || frame.size() > usb_msg::kMessageBytes) return FrameHandover::Stopped;
  // A request message waiting for the pipe goes first, and frames may not take the last free write
  // buffer.
  if (!frame_buffer_free_locked() || request_buffer_ != nullptr) return FrameHandover::NoBuffer;
  Buffer* b = free_writes_.back();
  free_writes_.pop_back();
  std::copy(frame.begin(), frame.end(), b->space.begin());
  // The frame message's type is the descriptor's status word, always 0.
  usb_msg::put_word(b->space, 0, type::kFrame);
  // The firmware reads the addresses from the 802.11 fields; the Ethernet
  // header's place in the descriptor goes out empty.
  if (frame.size() >= core::frame_desc::kBytes) {
    std::fill(b->space.begin() + core::frame_desc::kDestination, b->space.begin() + core::frame_desc::kBytes, 0);
  }
  const std::size_t transfer = usb_msg::transfer_length(frame.size());
  std::fill(b->space.begin() + static_cast<std::ptrdiff_t>(frame.size()),
            b->space.begin() + static_cast<std::ptrdiff_t>(transfer), 0);
  b->transfer.buffer = std::span(b->space).first(transfer);
  b->transfer.length = transfer;
  // Frames wait behind the write in flight and go out in the order they were handed over.
  frames_.push_back(b);
  pump_locked();
  return FrameHandover::Taken;
}

// Makes the same checks as send_frame apart from the frame's size, so true means a frame of valid
// length would be Taken now.
bool UsbTransport::can_send() const {
  std::lock_guard lock(mutex_);
  return started_ && !stopping_ && !(stop_bits_ & stop::kFrames) && frame_buffer_free_locked() &&
         request_buffer_ == nullptr;
}

bool UsbTransport::frame_buffer_free_locked() const {
  // The last free write buffer is kept for a request, so that a steady
  // stream of frames cannot keep requests out.
  return free_writes_.size() > 1 || (write_buffers_.size() == 1 && !free_writes_.empty());
}

// Called after each change that can free the OUT pipe or add work: run, send_frame and on_write.
void UsbTransport::pump_locked() {
  if (write_in_flight_ != nullptr || stopping_) return;
  Buffer* next = nullptr;
  if (request_buffer_ != nullptr && request_.state == RequestState::Queued) {
    next = request_buffer_;
    // The state becomes InFlight when the message is submitted, so on_write can tell the request's
    // message from a frame and end the request if the write fails.
    request_.state = RequestState::InFlight;
  } else if (!frames_.empty()) {
    next = frames_.front();
    frames_.pop_front();
  }
  if (next == nullptr) return;
  write_in_flight_ = next;
  bus_.submit(next->transfer);
}

// A completion routine may still be running its events when the in-flight
// mark is already cleared; stop() waits until it has left as well.
void UsbTransport::write_completed(Buffer& b) {
  {
    std::lock_guard lock(mutex_);
    // Counted under the lock before on_write or on_read clears the in-flight mark, so stop()'s
    // wait cannot pass in between.
    ++completing_;
  }
  on_write(b);
  std::lock_guard lock(mutex_);
  --completing_;
  changed_.notify_all();
}

void UsbTransport::read_completed(Buffer& b) {
  {
    std::lock_guard lock(mutex_);
    ++completing_;
  }
  on_read(b);
  std::lock_guard lock(mutex_);
  --completing_;
  changed_.notify_all();
}

// Runs after each write, good or failed: the buffer returns to the free list and the next write is
// pumped before any event runs.
void UsbTransport::on_write(Buffer& b) {
  std::optional<RequestResult> failed;
  {
    std::lock_guard lock(mutex_);
    const bool ok = b.transfer.irp_status == platform::STATUS_SUCCESS;
    write_in_flight_ = nullptr;
    free_writes_.push_back(&b);
    if (&b == request_buffer_) {
      request_buffer_ = nullptr;
      if (request_.state == RequestState::InFlight) {
        if (ok) {
          // Only now does the request wait for its answer; a failed write ends it at once, since
          // no answer can come.
          request_.state = RequestState::Awaiting;
        } else {
          failed = end_request_locked(RequestResult{});
        }
      }
    }
    pump_locked();
    changed_.notify_all();
  }
  report(std::move(failed));
  // write_done is raised for every completed write, frames and requests alike, outside the lock.
  if (events_.write_done) events_.write_done();
}

// ---- reading

void UsbTransport::submit_read_locked() {
  // Only one read is outstanding at a time, so the other read buffers stay on the free list.
  if (!started_ || stopping_ || read_in_flight_ != nullptr || free_reads_.empty()) return;
  Buffer* b = free_reads_.back();
  free_reads_.pop_back();
  read_in_flight_ = b;
  bus_.submit(b->transfer);
}

void UsbTransport::on_read(Buffer& b) {
  const platform::UsbTransfer& t = b.transfer;
  const bool stopping_status = std::find(kReadStoppingStatuses.begin(), kReadStoppingStatuses.end(), t.urb_status) !=
                               kReadStoppingStatuses.end();
  // A failed IRP or one of the listed URB statuses ends reading: the return below skips
  // resubmitting.
  if (t.irp_status != platform::STATUS_SUCCESS || stopping_status) {
    std::optional<RequestResult> released;
    {
      std::lock_guard lock(mutex_);
      read_in_flight_ = nullptr;
      free_reads_.push_back(&b);
      // Reading stops here until the next start; nobody will hear an answer.
      stop_bits_ = stop::kAll;
      if (request_.state != RequestState::Idle) released = end_request_locked(RequestResult{});
      changed_.notify_all();
    }
    report(std::move(released));
    return;
  }
  // Other URB statuses drop the data but still lead to the read being resubmitted.
  if (t.urb_status == platform::USBD_STATUS_SUCCESS) {
    // actual is clamped to the buffer size before the message is viewed.
    const std::span<const std::uint8_t> m = std::span<const std::uint8_t>(b.space).first(std::min(t.actual, b.space.size()));
    if (m.size() >= usb_msg::kMinimumMessage) {
      const std::uint16_t first = word(m, 0);
      if (usb_msg::is_received_frame(first)) {
        if (events_.frame) events_.frame(m);
      } else if (first == type::kInformation) {
        if (events_.information) events_.information(m.subspan(2));
      } else if (first >= type::kCommandAnswer && first <= type::kReadMemoryAnswer) {
        std::optional<RequestResult> done;
        {
          std::lock_guard lock(mutex_);
          // An answer is taken only while a request has gone out; one that
          // nobody asked for is dropped.
          if (request_.state == RequestState::Awaiting || request_.state == RequestState::InFlight) {
            RequestResult r = judge(m);
            if (r.status == NDIS_STATUS_SUCCESS) ++silence_resets_;
            // Any answer type in the range ends the active request, and one judged a mismatch ends
            // it as failed.
            done = end_request_locked(std::move(r));
          }
        }
        report(std::move(done));
      }
    }
  }
  // The buffer is recycled and the next read submitted only after the events have run, so one read
  // stays in flight until reading stops.
  std::lock_guard lock(mutex_);
  read_in_flight_ = nullptr;
  free_reads_.push_back(&b);
  submit_read_locked();
  changed_.notify_all();
}

}  // namespace usb
