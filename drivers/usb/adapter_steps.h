#pragma once
// Multi-step adapter work of the USB adapter (bring-up's configuration
// sequence, requests that need the adapter) as a small state machine kept in
// the adapter context: a list of steps, the current one and a completion
// code. Each step sends one message. Run waiting, the machine goes straight
// through the list; run pending, a step's message goes out, start() returns
// NDIS_STATUS_PENDING, and the answer (handed in by the completion timer)
// re-enters the machine at that step. The first step that fails ends the list
// with its failure.
//
// How a request uses it: build a StepList (the factories below), then
//   a.machine.start(std::move(steps), false, [..](NDIS_STATUS end) { ... });
// and return NDIS_STATUS_PENDING when start() does; `end` runs on the
// adapter's thread with its lock held and must make no NDIS completion
// (see pended_requests.h, which wraps exactly that for query and set).

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "drivers/core/hw/config_record.h"
#include "drivers/usb/usb_transport.h"

namespace usb {

// Step kinds as the state word shows them (the high half; the low half is
// the record id of a record step).
namespace step_kind {
inline constexpr std::uint16_t kCommand = 1;
inline constexpr std::uint16_t kWrite = 2;
inline constexpr std::uint16_t kRead = 3;
inline constexpr std::uint16_t kMemoryWrite = 4;
inline constexpr std::uint16_t kMemoryRead = 5;
inline constexpr std::uint16_t kLocal = 6;
}  // namespace step_kind

struct Step {
  RequestKind kind = RequestKind::Command;
  // A command: code, parameters and time limit (ms).
  std::uint16_t code = 0;
  std::array<std::uint16_t, 3> params{};
  int time_limit = kRecordTimeLimit;
  // A record read: its id. A record write: the whole record in `bytes`.
  std::uint16_t record_id = 0;
  std::vector<std::uint8_t> bytes;
  // Adapter memory: where, how many bytes to read (a write sends `bytes`).
  std::uint32_t address = 0;
  std::size_t memory_bytes = 0;

  // Runs when the step is reached, before its message is built, so that it
  // can use what earlier answers left in the adapter; false skips the step.
  std::function<bool(Step&)> prepare;
  // Sees the step's result (success or not) and says how the list goes on:
  // NDIS_STATUS_SUCCESS with the next step, anything else ends the list with
  // that status. Unset: the transport's verdict.
  std::function<NDIS_STATUS(const RequestResult&)> take;
  // Work done on the adapter's thread instead of a message (through the
  // core's synchronous port); its status counts as the step's.
  std::function<NDIS_STATUS()> local;

  // The state word while this step is current.
  std::uint32_t state() const;
};

using StepList = std::vector<Step>;

Step command_step(std::uint16_t code, std::uint16_t p0, std::uint16_t p1, std::uint16_t p2, int time_limit);
Step read_record_step(std::uint16_t id, std::function<NDIS_STATUS(const RequestResult&)> take = {});
Step write_record_step(const core::Record& record);
Step write_record_step(std::span<const std::uint8_t> record);
Step read_memory_step(std::uint32_t address, std::size_t bytes,
                      std::function<NDIS_STATUS(const RequestResult&)> take = {});
Step write_memory_step(std::uint32_t address, std::span<const std::uint8_t> data);
Step local_step(std::uint16_t record_id, std::function<NDIS_STATUS()> work);

class AdapterMachine {
 public:
  using Finish = std::function<void(NDIS_STATUS completion)>;

  void attach(UsbTransport* transport) { transport_ = transport; }

  // Runs `steps`. Waiting: returns the completion code when the list ended.
  // Not waiting: NDIS_STATUS_PENDING when a step's answer is awaited, else
  // the completion code. `finish` hears the completion code either way, once.
  // A machine that is already running refuses with NDIS_STATUS_RESOURCES and
  // calls nothing.
  NDIS_STATUS start(StepList steps, bool wait, Finish finish = {});
  // The answer of the pended step.
  void resume(const RequestResult& result);

  bool running() const { return running_; }
  // The current step's state word; once the list ended, that of the step
  // that ended it (0 before any list ran).
  std::uint32_t state() const { return state_; }
  // How the last list ended.
  NDIS_STATUS completion() const { return completion_; }

 private:
  NDIS_STATUS advance(bool wait);
  NDIS_STATUS send(Step& step, bool wait, RequestResult& result);
  NDIS_STATUS end(NDIS_STATUS completion);

  UsbTransport* transport_ = nullptr;
  StepList steps_;
  std::size_t next_ = 0;
  bool running_ = false;
  std::uint32_t state_ = 0;
  NDIS_STATUS completion_ = NDIS_STATUS_SUCCESS;
  Finish finish_;
};

}  // namespace usb
