#pragma once
// Information frames: statistics, scan results and link status, read from
// the firmware's information buffer and handled by type.

#include <span>

#include "drivers/core/adapter_context.h"

namespace core {

// Serves one information event: reads the frame, acknowledges the event,
// then handles what was read.
void take_information_event(AdapterContext& adapter);

// Handles a frame as read from the information buffer (at most 2056 bytes).
void take_information_frame(AdapterContext& adapter, std::span<const std::uint8_t> read);

}  // namespace core
