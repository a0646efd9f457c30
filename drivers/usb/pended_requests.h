#pragma once
// Requests of the USB adapter that need the adapter: each becomes a list of
// steps for the adapter's machine, and the request pends until the last
// answer came (or the time limit passed, or the device left). The outcome is
// then made from the machine's completion code and copied into the caller's
// buffer, which the system keeps until the completion.
//
// To serve another identifier this way, add its case to pended_query or
// pended_set: validate the buffer first (leave a malformed one to the core,
// which answers it without the adapter), then return the steps and how the
// outcome is made. The miniport does the rest (usb_miniport.cpp). A list of
// RequestSteps (usb_steps.h) becomes machine steps through machine_steps,
// with the answers collected as run_steps would give them.

#include <functional>
#include <optional>
#include <span>

#include <memory>

#include "drivers/core/requests/request_outcome.h"
#include "drivers/usb/adapter_steps.h"
#include "drivers/usb/usb_steps.h"

namespace usb {

struct PendedRequest {
  StepList steps;
  // The request's end from the machine's completion code; writes into the
  // caller's buffer only within it.
  std::function<core::RequestOutcome(NDIS_STATUS completion)> outcome;
};

// `steps` as steps of the adapter's machine; `answers` fills as they run
// (records read in order, ok false at the step that failed).
StepList machine_steps(std::span<const RequestStep> steps, const std::shared_ptr<StepAnswers>& answers);

// nullopt: not a request that pends (or a buffer the core turns away).
std::optional<PendedRequest> pended_query(NDIS_OID oid, std::span<std::uint8_t> buffer);
std::optional<PendedRequest> pended_set(NDIS_OID oid, std::span<std::uint8_t> buffer);

}  // namespace usb
