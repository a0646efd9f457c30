#pragma once
// Information frames: statistics, scan results and link status, handled by
// type as the transport hands them over.

#include <span>

#include "drivers/core/adapter/adapter_context.h"

namespace core {

// Handles one information frame (at most 2056 bytes).
void take_information_frame(AdapterContext& adapter, std::span<const std::uint8_t> read);

}  // namespace core
