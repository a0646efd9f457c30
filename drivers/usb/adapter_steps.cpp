/*
 * Builds adapter work lists one step at a time and runs them in order. Each factory fills in one
 * Step. start() installs a list and calls advance(), which walks the steps: it skips those whose
 * prepare refuses, runs local work or sends the step's message through the attached transport, and
 * lets take judge each result. A send that returns NDIS_STATUS_PENDING stops the walk at that step
 * until resume() hands in its answer. end() clears the list and passes the completion code to the
 * finish callback.
 */
#include "drivers/usb/adapter_steps.h"

#include <utility>

namespace usb {

// The high half is the step kind and the low half is a code or record id; reading record 7, for
// example, gives (3 << 16) | 7 = 0x00030007.
std::uint32_t Step::state() const {
  std::uint16_t kind_word = step_kind::kCommand;
  std::uint16_t low = code;
  // A local step keeps the default kind Command, so the local test must come before the switch on
  // kind.
  if (local) {
    kind_word = step_kind::kLocal;
    low = record_id;
  } else {
    switch (kind) {
      case RequestKind::Command: break;
      case RequestKind::ReadRecord:
        kind_word = step_kind::kRead;
        low = record_id;
        break;
      case RequestKind::WriteRecord:
        kind_word = step_kind::kWrite;
        // A write's id is read from bytes 2 and 3 of the record itself; a record shorter than 4
        // bytes shows 0.
        low = bytes.size() >= 4 ? core::get_le16(bytes, 2) : 0;
        break;
      case RequestKind::ReadMemory:
        kind_word = step_kind::kMemoryRead;
        low = 0;
        break;
      case RequestKind::WriteMemory:
        kind_word = step_kind::kMemoryWrite;
        low = 0;
        break;
    }
  }
  return std::uint32_t{kind_word} << 16 | low;
}

Step command_step(std::uint16_t code, std::uint16_t p0, std::uint16_t p1, std::uint16_t p2, int time_limit) {
  Step s;
  s.kind = RequestKind::Command;
  s.code = code;
  s.params = {p0, p1, p2};
  s.time_limit = time_limit;
  return s;
}

Step read_record_step(std::uint16_t id, std::function<NDIS_STATUS(const RequestResult&)> take) {
  Step s;
  s.kind = RequestKind::ReadRecord;
  s.record_id = id;
  s.take = std::move(take);
  return s;
}

Step write_record_step(std::span<const std::uint8_t> record) {
  Step s;
  s.kind = RequestKind::WriteRecord;
  s.bytes.assign(record.begin(), record.end());
  return s;
}

Step write_record_step(const core::Record& record) { return write_record_step(record.emit()); }

Step read_memory_step(std::uint32_t address, std::size_t bytes, std::function<NDIS_STATUS(const RequestResult&)> take) {
  Step s;
  s.kind = RequestKind::ReadMemory;
  s.address = address;
  s.memory_bytes = bytes;
  s.take = std::move(take);
  return s;
}

Step write_memory_step(std::uint32_t address, std::span<const std::uint8_t> data) {
  Step s;
  s.kind = RequestKind::WriteMemory;
  s.address = address;
  s.bytes.assign(data.begin(), data.end());
  return s;
}

Step local_step(std::uint16_t record_id, std::function<NDIS_STATUS()> work) {
  Step s;
  s.record_id = record_id;
  s.local = std::move(work);
  return s;
}

NDIS_STATUS AdapterMachine::start(StepList steps, bool wait, Finish finish) {
  // The list that is running, and its finish callback, stay untouched.
  if (running_) return NDIS_STATUS_RESOURCES;
  steps_ = std::move(steps);
  next_ = 0;
  running_ = true;
  finish_ = std::move(finish);
  return advance(wait);
}

void AdapterMachine::resume(const RequestResult& result) {
  // An answer that arrives when no list is running, or past the list's end, is dropped.
  if (!running_ || next_ >= steps_.size()) return;
  Step& step = steps_[next_];
  // Same rule as in advance(): take decides, or else the transport's status does.
  const NDIS_STATUS status = step.take ? step.take(result) : result.status;
  if (status != NDIS_STATUS_SUCCESS) {
    end(status);
    return;
  }
  ++next_;
  advance(false);
}

NDIS_STATUS AdapterMachine::advance(bool wait) {
  while (next_ < steps_.size()) {
    Step& step = steps_[next_];
    // prepare may rewrite the step before its state word and message are built; a skipped step
    // leaves state_ unchanged.
    if (step.prepare && !step.prepare(step)) {
      ++next_;
      continue;
    }
    // Set before sending, so that state() shows the step while its answer is pending.
    state_ = step.state();
    NDIS_STATUS status = NDIS_STATUS_FAILURE;
    if (step.local) {
      status = step.local();
    } else {
      RequestResult result;
      result.kind = step.kind;
      result.status = send(step, wait, result);
      // next_ stays on this step, so resume() later runs this step's take.
      if (result.status == NDIS_STATUS_PENDING) return NDIS_STATUS_PENDING;
      status = step.take ? step.take(result) : result.status;
    }
    if (status != NDIS_STATUS_SUCCESS) return end(status);
    ++next_;
  }
  // An empty list, or one whose steps were all skipped, ends at once with success.
  return end(NDIS_STATUS_SUCCESS);
}

NDIS_STATUS AdapterMachine::send(Step& step, bool wait, RequestResult& result) {
  // Without a transport, every message step fails and ends the list.
  if (!transport_) return NDIS_STATUS_FAILURE;
  switch (step.kind) {
    case RequestKind::Command:
      return transport_->command(step.code, step.params[0], step.params[1], step.params[2], step.time_limit, wait,
                                 &result.command);
    case RequestKind::ReadRecord:
      return transport_->read_record(step.record_id, wait, &result.data);
    case RequestKind::WriteRecord:
      return transport_->write_record(step.bytes, wait);
    case RequestKind::ReadMemory:
      return transport_->read_memory(step.address, step.memory_bytes, wait, &result.data);
    case RequestKind::WriteMemory:
      return transport_->write_memory(step.address, step.bytes, wait);
  }
  return NDIS_STATUS_FAILURE;
}

NDIS_STATUS AdapterMachine::end(NDIS_STATUS completion) {
  running_ = false;
  completion_ = completion;
  steps_.clear();
  next_ = 0;
  // finish is moved out before it is called, so a finish that starts a new list finds the machine
  // idle, and its own new callback is not wiped.
  Finish finish = std::move(finish_);
  finish_ = nullptr;
  if (finish) finish(completion);
  return completion;
}

}  // namespace usb
