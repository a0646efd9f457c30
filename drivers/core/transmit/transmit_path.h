#pragma once
// The transmit path: the send queue and the rule that every packet the stack
// hands over is completed exactly once. Frames go to the controller through
// the port as long as it has room (the PC Card's three firmware buffers, the
// USB adapter's write buffers); the transport reports room again as a
// transmit completion.
//
// Send and the transmit step hold the controller's events back, so the
// event work cannot run between queue updates.

#include <cstdint>

#include "drivers/core/adapter/adapter_context.h"
#include "platform/ndis/ndis.h"

namespace core {

// The Send handler's work: drops the packet as sent when there is no card or
// no link, refuses it when the controller has no room (the stack is told
// when one is), else queues it and, unless a receive indication is under
// way, sends what it can.
NDIS_STATUS send_packet(AdapterContext& adapter, NdisPacket* packet);

// Puts the packet at the end of the send queue, for the transmit steps to
// take when the controller has room.
void queue_packet(AdapterContext& adapter, NdisPacket* packet);

// Builds the first queued packet into a frame, hands it to the controller
// and completes it; true when it took a packet.
bool transmit_step(AdapterContext& adapter);

// Completes every packet still in the send queue with `status`; the halt
// uses it, so that no packet outlives its adapter uncompleted.
void complete_queued_sends(AdapterContext& adapter, NDIS_STATUS status);

}  // namespace core
