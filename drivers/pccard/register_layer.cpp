#include "drivers/pccard/register_layer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <vector>

namespace pccard {

namespace reg = core::reg;

// ---- BufferPath

namespace {

// The words of one buffer transfer: on the stack for anything a controller
// buffer holds, so the frame path allocates nothing here.
class TransferWords {
 public:
  explicit TransferWords(std::size_t count) : count_(count) {
    if (count > kOnStack) heap_.resize(count);
  }
  std::uint16_t* data() { return count_ > kOnStack ? heap_.data() : stack_.data(); }
  std::size_t size() const { return count_; }

 private:
  static constexpr std::size_t kOnStack = 1280;
  std::size_t count_;
  std::array<std::uint16_t, kOnStack> stack_;
  std::vector<std::uint16_t> heap_;
};

}  // namespace

BufferPath::BufferPath(BufferPath&& other) noexcept : layer_(other.layer_), index_(other.index_) {
  other.layer_ = nullptr;
}

BufferPath::~BufferPath() {
  if (layer_) layer_->release(index_);
}

bool BufferPath::seek(std::uint16_t id, std::uint16_t offset) {
  layer_->out(reg::select(index_), id);
  layer_->out(reg::offset(index_), offset);
  return layer_->poll(reg::offset(index_), core::kPathPolls,
                      [](std::uint16_t v) { return (v & core::kOffsetBusy) == 0; });
}

void BufferPath::read(std::span<std::uint8_t> out) {
  const std::uint64_t port = layer_->address_of(reg::data(index_));
  TransferWords words(out.size() / 2);
  layer_->bus_.read_ushort_string(port, words.data(), words.size());
  if constexpr (std::endian::native == std::endian::little) {
    if (words.size() > 0) std::memcpy(out.data(), words.data(), words.size() * 2);
  } else {
    for (std::size_t i = 0; i < words.size(); ++i) core::put_le16(out, i * 2, words.data()[i]);
  }
  if (out.size() % 2) {
    out.back() = layer_->bus_.read_uchar(port);
    ++layer_->counters_.odd_ends;
  }
}

void BufferPath::write(std::span<const std::uint8_t> data) {
  const std::uint64_t port = layer_->address_of(reg::data(index_));
  TransferWords words(data.size() / 2);
  if constexpr (std::endian::native == std::endian::little) {
    if (words.size() > 0) std::memcpy(words.data(), data.data(), words.size() * 2);
  } else {
    for (std::size_t i = 0; i < words.size(); ++i) words.data()[i] = core::get_le16(data, i * 2);
  }
  layer_->bus_.write_ushort_string(port, words.data(), words.size());
  if (data.size() % 2) {
    layer_->bus_.write_uchar(port, data.back());
    ++layer_->counters_.odd_ends;
  }
}

std::uint16_t BufferPath::read_word() { return layer_->in(reg::data(index_)); }

// ---- RegisterLayer

RegisterLayer::RegisterLayer(platform::IoBus& bus, std::uint64_t base, BusMode mode)
    : bus_(bus), base_(base), mode_(mode) {}

std::uint16_t RegisterLayer::read_register(std::uint16_t offset) {
  if (device_gone()) return 0xFFFF;
  return in(offset);
}

void RegisterLayer::write_register(std::uint16_t offset, std::uint16_t value) {
  if (device_gone()) return;
  out(offset, value);
}

void RegisterLayer::stall(std::uint32_t microseconds) {
  if (stall_) {
    stall_(microseconds);
  } else {
    bus_.stall(std::chrono::microseconds(microseconds));
  }
}

bool RegisterLayer::poll(std::uint16_t offset, std::uint32_t polls,
                         const std::function<bool(std::uint16_t)>& done) {
  for (std::uint32_t i = 0; i < polls; ++i) {
    if (done(in(offset))) return true;
    stall(core::kPollStepMicros);
  }
  return false;
}

std::optional<BufferPath> RegisterLayer::take_path() {
  if (device_gone()) return std::nullopt;
  for (int i = 0; i < 2; ++i) {
    if (taken_[static_cast<std::size_t>(i)]) continue;
    taken_[static_cast<std::size_t>(i)] = true;
    ++counters_.uses[static_cast<std::size_t>(i)];
    return BufferPath(*this, i);
  }
  return std::nullopt;
}

// ---- commands

core::RawCommandResult RegisterLayer::run_command(std::uint16_t code, std::span<const std::uint16_t> params,
                                                  std::uint32_t polls, bool read_responses) {
  core::RawCommandResult r;
  if (device_gone()) return r;
  if (!poll(reg::kCommand, core::kCommandBusyPolls, [](std::uint16_t v) { return (v & core::kCommandBusy) == 0; })) {
    return r;
  }
  static constexpr std::uint16_t kParams[] = {reg::kParam0, reg::kParam1, reg::kParam2};
  for (std::size_t i = 0; i < params.size() && i < 3; ++i) out(kParams[i], params[i]);
  out(reg::kCommand, code);
  if (!poll(reg::kEventStatus, polls, [](std::uint16_t v) { return (v & core::ev::kCommandCompleted) != 0; })) {
    return r;
  }
  r.status = in(reg::kStatus);
  if (read_responses) {
    r.responses = {in(reg::kResp0), in(reg::kResp1), in(reg::kResp2)};
  }
  out(reg::kEventAck, core::ev::kCommandCompleted);
  r.completed = true;
  return r;
}

bool RegisterLayer::command(const core::Command& c) {
  return run_command(c.code, std::span(c.params.data(), c.param_count), core::command_polls(c.timeout_ms), false)
      .ok();
}

core::RawCommandResult RegisterLayer::raw_command(std::uint16_t code, std::uint16_t p0, std::uint16_t p1,
                                                  std::uint16_t p2) {
  const std::uint16_t params[] = {p0, p1, p2};
  return run_command(code, params, core::kRawCommandPolls, true);
}

// ---- records

core::RecordReadResult RegisterLayer::read_record(std::uint16_t id, std::span<std::uint8_t> buffer) {
  core::RecordReadResult result;
  if (buffer.size() <= 5) {
    result.needed = 6;
    return result;
  }
  if (device_gone()) return result;
  const core::Command c = core::commands::read_record(id);
  const core::RawCommandResult done =
      run_command(c.code, std::span(c.params.data(), c.param_count), core::command_polls(c.timeout_ms), false);
  if (!done.ok() || done.status == 0) return result;

  std::array<std::uint8_t, core::kRecordHeaderBytes> header{};
  if (!read_buffer(id, 0, header)) return result;
  const std::uint16_t length = core::get_le16(header, 0);
  if (core::get_le16(header, 2) != id || length == 0) return result;
  // The caller needs room for the whole record, header included; asking for
  // exactly that lets a caller that sizes its buffer from the answer succeed
  // on the next try.
  const std::size_t size = core::record_size(length);
  if (buffer.size() < size) {
    result.needed = size;
    return result;
  }
  std::copy(header.begin(), header.end(), buffer.begin());
  if (!read_buffer(id, core::kRecordHeaderBytes, buffer.subspan(core::kRecordHeaderBytes, size - 4))) return result;
  result.ok = true;
  result.size = size;
  return result;
}

bool RegisterLayer::write_record(std::span<const std::uint8_t> record) {
  if (device_gone()) return false;
  auto view = core::RecordView::parse(record);
  if (!view) return false;
  const std::span<const std::uint8_t> bytes = view->bytes();
  if (!write_buffer(view->id(), 0, bytes)) return false;
  std::vector<std::uint8_t> back(bytes.size());
  if (!read_buffer(view->id(), 0, back)) return false;
  if (!std::equal(bytes.begin(), bytes.end(), back.begin())) {
    count_record_write_mismatch();
    return false;
  }
  return command(core::commands::write_record(view->id()));
}

// ---- buffers

bool RegisterLayer::read_buffer(std::uint16_t id, std::uint16_t offset, std::span<std::uint8_t> out) {
  if (device_gone() || (offset & core::kOffsetBusy)) return false;
  auto path = take_path();
  if (!path) return false;
  const bool odd = offset & 1;
  if (odd) ++counters_.odd_starts;
  if (!path->seek(id, static_cast<std::uint16_t>(offset & ~1u))) return false;
  if (odd && !out.empty()) {
    // The path only starts at even offsets: take the word and keep its
    // second byte.
    out[0] = static_cast<std::uint8_t>(path->read_word() >> 8);
    path->read(out.subspan(1));
  } else {
    path->read(out);
  }
  return true;
}

bool RegisterLayer::write_buffer(std::uint16_t id, std::uint16_t offset, std::span<const std::uint8_t> data) {
  if (device_gone() || (offset & 1) || (offset & core::kOffsetBusy)) return false;
  auto path = take_path();
  if (!path) return false;
  if (!path->seek(id, offset)) return false;
  path->write(data);
  return true;
}

FrameWriteResult RegisterLayer::write_frame(std::uint16_t buffer_id, std::span<const std::uint8_t> frame,
                                            std::uint16_t check) {
  const std::size_t padded = (frame.size() + 1) & ~std::size_t{1};
  if (device_gone() || padded + 8 > 0x7FFF) return FrameWriteResult::Failed;
  auto path = take_path();
  if (!path) return FrameWriteResult::Failed;
  if (!path->seek(buffer_id, 0)) return FrameWriteResult::Failed;
  std::vector<std::uint8_t> bytes(padded + 8, 0);
  std::copy(frame.begin(), frame.end(), bytes.begin());
  core::put_le16(bytes, padded, check);
  path->write(bytes);
  if (!path->seek(buffer_id, static_cast<std::uint16_t>(padded))) return FrameWriteResult::Failed;
  return path->read_word() == check ? FrameWriteResult::Written : FrameWriteResult::CheckMismatch;
}

// ---- auxiliary port

void RegisterLayer::write_aux_keys() {
  out(reg::kParam0, core::kAuxKey0);
  out(reg::kParam1, core::kAuxKey1);
  out(reg::kParam2, core::kAuxKey2);
}

bool RegisterLayer::aux_enable() {
  if (device_gone()) return false;
  write_aux_keys();
  const std::uint16_t control = in(reg::kControl);
  if (control == core::kAuxControlEnabled) return true;
  if (control != 0 && !poll(reg::kControl, core::kAuxPolls, [](std::uint16_t v) { return v == 0; })) return false;
  out(reg::kControl, core::kAuxControlEnable);
  return poll(reg::kControl, core::kAuxPolls, [](std::uint16_t v) { return v == core::kAuxControlEnabled; });
}

bool RegisterLayer::aux_disable() {
  if (device_gone()) return false;
  write_aux_keys();
  if (in(reg::kControl) == 0) return true;
  out(reg::kControl, core::kAuxControlDisable);
  return poll(reg::kControl, core::kAuxPolls, [](std::uint16_t v) { return v == 0; });
}

bool RegisterLayer::aux_position(std::uint32_t address) {
  if (mode_ == BusMode::Pci) {
    address = (address & core::kAuxSecondSpace) ? (address & (core::kPciAuxSecondMask | core::kAuxSecondSpace))
                                                : (address & core::kPciAuxFirstMask);
  }
  const bool second = address & core::kAuxSecondSpace;
  const std::uint32_t plain = address & ~core::kAuxSecondSpace;
  const std::uint16_t space = second ? core::kAuxOffsetSecondSpace : 0;
  if (mode_ == BusMode::Pci && aux_port_patch_) {
    out(reg::kAuxOffset, space);
    out(reg::kAuxPage, 0);
    for (std::uint32_t i = 0; i < plain / 2; ++i) in(reg::kAuxData);
  } else {
    out(reg::kAuxPage, static_cast<std::uint16_t>(plain >> 7));
    out(reg::kAuxOffset, static_cast<std::uint16_t>((plain & core::kAuxOffsetMask) | space));
  }
  return second;
}

bool RegisterLayer::aux_read(std::uint32_t address, std::span<std::uint8_t> out_bytes) {
  if (device_gone()) return false;
  const bool second = aux_position(address);
  std::vector<std::uint16_t> words(out_bytes.size() / 2);
  bus_.read_ushort_string(address_of(reg::kAuxData), words.data(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) core::put_le16(out_bytes, i * 2, words[i]);
  if (second) out(reg::kAuxOffset, 0);
  return true;
}

bool RegisterLayer::aux_write(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (device_gone()) return false;
  const bool second = aux_position(address);
  std::vector<std::uint16_t> words(data.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = core::get_le16(data, i * 2);
  bus_.write_ushort_string(address_of(reg::kAuxData), words.data(), words.size());
  if (second) out(reg::kAuxOffset, 0);
  return true;
}

// ---- events and the controller as a whole

bool RegisterLayer::wait_event(std::uint16_t bits, std::uint32_t max_polls) {
  for (std::uint32_t i = 0; i < max_polls; ++i) {
    if (device_gone()) return false;
    if (event_status() & bits) return true;
    stall(core::kPollStepMicros);
  }
  return false;
}

bool RegisterLayer::wait_not_busy(std::uint32_t max_polls) {
  for (std::uint32_t i = 0; i < max_polls; ++i) {
    if (device_gone()) return false;
    if ((read_register(reg::kCommand) & core::kCommandBusy) == 0) return true;
    stall(core::kPollStepMicros);
  }
  return false;
}

bool RegisterLayer::restart() {
  set_interrupt_enable(0);
  acknowledge_events(core::ev::kAll);
  free_buffers_.clear();
  busy_buffers_.clear();
  if (mode_ == BusMode::Pci) {
    write_register(reg::kPciSetup26, 0x80);
    write_register(reg::kPciSetup2E, 0x11);
    write_register(reg::kPciSetup26, 0);
  }
  const bool initialised = command(core::commands::initialise());
  acknowledge_events(core::ev::kAll);
  return initialised;
}

void RegisterLayer::events_on() {
  wait_not_busy(core::kBringUpIdlePolls);
  set_interrupt_enable(core::kInterruptMask);
}

bool RegisterLayer::disable_adapter() {
  set_interrupt_enable(0);
  const bool disabled = command(core::commands::disable());
  acknowledge_events(core::ev::kAll);
  return disabled;
}

std::uint32_t RegisterLayer::hold_events() {
  const std::uint16_t saved = interrupt_enable();
  set_interrupt_enable(0);
  return saved;
}

void RegisterLayer::release_events(std::uint32_t held) { set_interrupt_enable(static_cast<std::uint16_t>(held)); }

bool RegisterLayer::dump_registers(std::span<std::uint8_t, core::kRegisterDumpBytes> out) {
  // Which register sits at each position of the dump; -1 leaves the
  // caller's bytes where the dump has a gap.
  static constexpr std::array<int, core::kRegisterDumpBytes / 2> kDump = {
      0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x20, 0x22, 0x24, 0x18, 0x1C,
      -1,   0x1A, 0x1E, -1,   0x30, 0x32, 0x34, 0x14, 0x3A, 0x3C, 0x28, 0x2A, 0x2C};
  for (std::size_t i = 0; i < kDump.size(); ++i) {
    if (kDump[i] < 0) continue;
    core::put_le16(out, 2 * i, read_register(static_cast<std::uint16_t>(kDump[i])));
  }
  return true;
}

// ---- transmit buffers

bool RegisterLayer::prepare_transmit() {
  free_buffers_.clear();
  busy_buffers_.clear();
  bool all = true;
  for (std::size_t i = 0; i < kTransmitBuffers; ++i) {
    const bool allocated = command(core::commands::allocate()) && wait_event(core::ev::kAllocation, core::kAllocationPolls);
    if (allocated) {
      free_buffers_.push_back(allocation_buffer_id());
      acknowledge_events(core::ev::kAllocation);
    }
    all = all && allocated;
  }
  return all;
}

core::FrameSubmit RegisterLayer::submit_frame(std::span<const std::uint8_t> frame) {
  if (free_buffers_.empty()) return core::FrameSubmit::Lost;
  const std::uint16_t buffer = free_buffers_.front();
  free_buffers_.erase(free_buffers_.begin());
  if (++check_value_ == 0) ++check_value_;
  const FrameWriteResult written = write_frame(buffer, frame, check_value_);
  const bool sent = written == FrameWriteResult::Written && !device_gone() && command(core::commands::transmit(buffer));
  if (!sent) {
    free_buffers_.push_back(buffer);
    return written == FrameWriteResult::CheckMismatch ? core::FrameSubmit::CheckMismatch : core::FrameSubmit::Lost;
  }
  busy_buffers_.push_back(buffer);
  return core::FrameSubmit::Sent;
}

void RegisterLayer::reclaim_transmit_buffers(std::uint16_t last_freed) {
  const auto it = std::find(busy_buffers_.begin(), busy_buffers_.end(), last_freed);
  if (it == busy_buffers_.end()) return;
  free_buffers_.insert(free_buffers_.end(), busy_buffers_.begin(), it + 1);
  busy_buffers_.erase(busy_buffers_.begin(), it + 1);
}

}  // namespace pccard
