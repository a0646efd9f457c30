#pragma once
// Adapter work of a request as a short list of steps (a command, a record
// read, a record write), each one message to the controller. The request
// turns the answers into its result afterwards, so the same list can run
// straight through while the caller waits, or step by step as the answers
// come in.

#include <cstdint>
#include <span>
#include <vector>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/controller_port.h"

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

// Runs the steps one after the other, each waiting for its answer.
StepAnswers run_steps(core::ControllerPort& port, std::span<const RequestStep> steps);

}  // namespace usb
