#pragma once
// Adapter work of a request as a short list of steps (a command, a record
// read, a record write), each one message to the controller, and a finish
// that turns the answers into the request's end. The same plan can run
// straight through while the caller waits (run_now), or step by step as the
// answers come in, the finish running when the last one is there.

#include <cstdint>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/controller_port.h"
#include "drivers/core/requests/request_outcome.h"

namespace usb {

struct RequestStep {
  enum class Kind { Command, ReadRecord, WriteRecord };
  Kind kind = Kind::Command;
  // The command code, or the record read.
  std::uint16_t id = 0;
  std::uint32_t time_limit_ms = 0;
  // What a write writes.
  core::Record record;

  static RequestStep command(std::uint16_t code, std::uint32_t time_limit_ms) {
    return {Kind::Command, code, time_limit_ms, {}};
  }
  static RequestStep read(std::uint16_t id) { return {Kind::ReadRecord, id, 0, {}}; }
  static RequestStep write(core::Record record) { return {Kind::WriteRecord, record.id, 0, std::move(record)}; }
};

// What the steps brought back. A failed step ends the list: `ok` is false and
// the steps after it were not sent.
struct StepAnswers {
  bool ok = true;
  // The records read, in the order of their steps.
  std::vector<core::Record> records;
};

struct StepPlan {
  std::vector<RequestStep> steps;
  // Runs on the adapter's thread once the steps ended (also when one failed).
  std::function<core::RequestOutcome(const StepAnswers&)> finish;
};

// How a request is served: answered at once, or through the adapter.
using Served = std::variant<core::RequestOutcome, StepPlan>;

// Runs the steps one after the other, each waiting for its answer. A read
// whose record carries another id fails.
StepAnswers run_steps(core::ControllerPort& port, std::span<const RequestStep> steps);

// The plan straight through, and its finish; without a port every step fails.
core::RequestOutcome run_now(core::ControllerPort* port, const StepPlan& plan);
// The answer now, whichever way the request is served.
core::RequestOutcome run_now(core::ControllerPort* port, const Served& served);

}  // namespace usb
