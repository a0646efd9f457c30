/*
 * Turns queries and sets that need the adapter into a PendedRequest: a step list for the
 * AdapterMachine, plus an outcome that maps the list's completion code to the request's answer.
 * pended_query and pended_set choose a builder by OID and buffer size. They return nullopt when
 * the core should answer without the adapter. machine_steps and pended_plan do the same for step
 * plans from the core: read records collect in a shared StepAnswers, which the plan's finish reads
 * after the list ends. Shared pointers keep these results alive between step callbacks and the
 * outcome.
 */
#include "drivers/usb/pended_requests.h"

#include <memory>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/requests/oids.h"
#include "drivers/usb/usb_port.h"

namespace usb {

namespace {

// Smallest query buffer accepted for a record read; read_record takes the id from offset 2.
constexpr std::size_t kRecordMinimum = 6;
// Four 16-bit words: code and three parameters in, status and responses out.
constexpr std::size_t kCommandBytes = 8;

// A record read: the record the answer carried, into the caller's buffer
// when it fits.
PendedRequest read_record(std::span<std::uint8_t> buffer) {
  // Shared by take, which fills it only on success, and outcome, which copies it into the caller's
  // buffer.
  auto record = std::make_shared<std::vector<std::uint8_t>>();
  PendedRequest p;
  p.steps.push_back(read_record_step(core::get_le16(buffer, 2), [record](const RequestResult& r) {
    if (r.status == NDIS_STATUS_SUCCESS) *record = r.data;
    return r.status;
  }));
  p.outcome = [record, buffer](NDIS_STATUS completion) {
    if (completion != NDIS_STATUS_SUCCESS) return core::request_failed(completion);
    return core::answer_bytes(buffer, *record);
  };
  return p;
}

std::optional<PendedRequest> write_record(std::span<std::uint8_t> buffer) {
  // Too short or without an id: the core's answer, without the adapter.
  if (buffer.size() < 2) return std::nullopt;
  // The first word gives the record's size through record_size. A buffer shorter than that size,
  // or one whose first word is 0, goes back to the core.
  const std::size_t size = core::record_size(core::get_le16(buffer, 0));
  if (buffer.size() < size || core::get_le16(buffer, 0) == 0) return std::nullopt;
  PendedRequest p;
  // Only the first size bytes are sent; trailing bytes are ignored.
  p.steps.push_back(write_record_step(buffer.first(size)));
  p.outcome = [size](NDIS_STATUS completion) {
    // Even on failure, the request reports size bytes as its length.
    if (completion != NDIS_STATUS_SUCCESS) return core::request_failed(completion, size);
    return core::request_done(size);
  };
  return p;
}

// The raw command: code and three parameters in, status and three responses
// back, also when the firmware refused the command.
PendedRequest raw_command(std::span<std::uint8_t> buffer) {
  PendedRequest p;
  p.steps.push_back(command_step(core::get_le16(buffer, 0), core::get_le16(buffer, 2), core::get_le16(buffer, 4),
                                 core::get_le16(buffer, 6), kRawCommandTimeLimit));
  p.steps.back().take = [buffer](const RequestResult& r) {
    // A refusal sets bits of kStatusFailureMask in the first word; the responses are still written
    // back, word i at buffer offset 2 * i.
    const bool refused = (r.command[0] & core::kStatusFailureMask) != 0;
    if (r.status == NDIS_STATUS_SUCCESS || refused) {
      for (std::size_t i = 0; i < r.command.size(); ++i) core::put_le16(buffer, 2 * i, r.command[i]);
    }
    // The transport's status still decides, so a refused command ends the list with its responses
    // already in the buffer.
    return r.status;
  };
  p.outcome = [](NDIS_STATUS completion) {
    // Every failure is reported as NDIS_STATUS_FAILURE with the command's full length.
    if (completion != NDIS_STATUS_SUCCESS) return core::request_failed(NDIS_STATUS_FAILURE, kCommandBytes);
    return core::request_done(kCommandBytes);
  };
  return p;
}

}  // namespace

StepList machine_steps(std::span<const RequestStep> steps, const std::shared_ptr<StepAnswers>& answers) {
  StepList list;
  for (const RequestStep& s : steps) {
    switch (s.kind) {
      case RequestStep::Kind::Command:
        // Plan commands carry no parameters, only the id and the time limit.
        list.push_back(command_step(s.id, 0, 0, 0, static_cast<int>(s.time_limit_ms)));
        break;
      case RequestStep::Kind::ReadRecord:
        list.push_back(read_record_step(s.id, [answers, id = s.id](const RequestResult& r) {
          // A record of another id answers some other question.
          auto record = r.status == NDIS_STATUS_SUCCESS ? core::Record::parse(r.data) : std::nullopt;
          // A failed read, an answer that does not parse, or a record with another id all fail the
          // step.
          if (!record || record->id != id) return NDIS_STATUS_FAILURE;
          answers->records.push_back(std::move(*record));
          return NDIS_STATUS_SUCCESS;
        }));
        break;
      case RequestStep::Kind::WriteRecord: list.push_back(write_record_step(s.record)); break;
    }
    // Whatever ends the list early says so in the answers.
    auto take = std::move(list.back().take);
    list.back().take = [answers, take = std::move(take)](const RequestResult& r) {
      const NDIS_STATUS status = take ? take(r) : r.status;
      if (status != NDIS_STATUS_SUCCESS) answers->ok = false;
      return status;
    };
  }
  return list;
}

PendedRequest pended_plan(StepPlan plan) {
  auto answers = std::make_shared<StepAnswers>();
  PendedRequest p;
  p.steps = machine_steps(plan.steps, answers);
  // The completion code is ignored here; finish learns of failure only through answers->ok.
  p.outcome = [answers, finish = std::move(plan.finish)](NDIS_STATUS) { return finish(*answers); };
  return p;
}

std::optional<PendedRequest> pended_query(NDIS_OID oid, std::span<std::uint8_t> buffer) {
  switch (oid) {
    case OID_PRIV_RECORD:
    case OID_PRIV_GET_RECORD:
      // A buffer too short for the record id is answered by the core.
      if (buffer.size() < kRecordMinimum) return std::nullopt;
      return read_record(buffer);
    case OID_PRIV_COMMAND:
      if (buffer.size() < kCommandBytes) return std::nullopt;
      return raw_command(buffer);
    default: return std::nullopt;
  }
}

std::optional<PendedRequest> pended_set(NDIS_OID oid, std::span<std::uint8_t> buffer) {
  switch (oid) {
    case OID_PRIV_RECORD:
    case OID_PRIV_SET_RECORD: return write_record(buffer);
    case OID_PRIV_COMMAND:
      // A set needs exactly kCommandBytes, while a query needs at least that many.
      if (buffer.size() != kCommandBytes) return std::nullopt;
      return raw_command(buffer);
    default: return std::nullopt;
  }
}

}  // namespace usb
