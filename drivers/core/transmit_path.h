#pragma once
// The transmit path: the send queue, the pool of firmware transmit buffers,
// and the rule that every packet the stack hands over is completed exactly
// once.
//
// Send and the transmit step run with the adapter's interrupt enable at 0,
// so the deferred interrupt handler cannot run between queue updates. At
// most three frames are in the firmware at once; the firmware gives their
// buffers back in sending order through allocation events.

#include <cstdint>

#include "drivers/core/adapter_context.h"
#include "platform/ndis/ndis.h"

namespace core {

// The Send handler's work: drops the packet as sent when there is no card or
// no link, refuses it when no firmware buffer is free (the stack is told
// when one is), else queues it and, unless a receive indication is under
// way, sends what it can.
NDIS_STATUS send_packet(AdapterContext& adapter, NdisPacket* packet);

// Moves the first queued packet into a free firmware buffer, hands it to the
// firmware and completes it; true when it took a packet.
bool transmit_step(AdapterContext& adapter);

// Completes every packet still in the send queue with `status`; the halt
// uses it, so that no packet outlives its adapter uncompleted.
void complete_queued_sends(AdapterContext& adapter, NDIS_STATUS status);

// An allocation event named `last_freed`: the busy buffers up to and
// including it are free again.
void reclaim_transmit_buffers(AdapterContext& adapter, std::uint16_t last_freed);

}  // namespace core
