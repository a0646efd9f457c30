#pragma once
// What the end of interrupt handling needs of the transmit path.

#include <cstdint>

#include "drivers/core/adapter_context.h"

namespace core {

// The firmware frees transmit buffers in sending order; an allocation event
// names the last one it freed.
void reclaim_transmit_buffers(AdapterContext& adapter, std::uint16_t last_freed);

// Moves the first queued packet into a free firmware buffer and sends it;
// true when it took a packet.
bool transmit_step(AdapterContext& adapter);

}  // namespace core
