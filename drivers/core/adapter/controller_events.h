#pragma once
// What the controller reports, handed to the core as data by the transport:
// a received frame (receive descriptor and payload), an information frame,
// and room for more frames. The PC Card transport reads them out of the
// firmware's buffers when its interrupt says so; the USB transport takes
// them from messages on its bulk IN pipe. The core never asks the
// controller what happened.

#include <span>

#include "drivers/core/adapter/adapter_context.h"

namespace core {

// The controller spoke: a batch of events starts. False when the core takes
// none now (the adapter is quiesced or its radio is off); the transport then
// drops what it holds.
bool events_wanted(AdapterContext& adapter);

// One received frame: the 60-byte receive descriptor, then its payload.
// Frames that fail a check are dropped silently.
void frame_received(AdapterContext& adapter, std::span<const std::uint8_t> frame);

// One information frame (length, type, contents), at most 2056 bytes.
void information_received(AdapterContext& adapter, std::span<const std::uint8_t> frame);

// The controller took frames off our hands: send what waits, and tell the
// stack it may send again when it was refused.
void transmit_completed(AdapterContext& adapter);

// The batch is done: the receive complete for what was indicated, then the
// transmit work the events left.
void events_served(AdapterContext& adapter);

}  // namespace core
