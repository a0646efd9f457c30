#pragma once
// A received frame from the firmware's receive buffer to the stack: read,
// checked against our network, decrypted and joined or converted, filtered,
// and indicated from the adapter's receive area. TransferData copies from
// that area on the stack's demand.

#include "drivers/core/adapter_context.h"

namespace core {

// Serves one receive event. Frames that fail a check are dropped silently.
void receive_frame(AdapterContext& adapter);

// Copies `bytes` of the current frame's payload from `offset` into the
// packet's buffers, each taking at most its own length.
NDIS_STATUS transfer_data(AdapterContext& adapter, NdisPacket& packet, unsigned offset, unsigned bytes,
                          unsigned* bytes_transferred);

}  // namespace core
