#pragma once
// A received frame, as the transport hands it over, to the stack:
// checked against our network, decrypted and joined or converted, filtered,
// and indicated from the adapter's receive area. TransferData copies from
// that area on the stack's demand.

#include <span>

#include "drivers/core/adapter/adapter_context.h"

namespace core {

// One received frame: the receive descriptor, then the payload. Frames that
// fail a check are dropped silently.
void receive_frame(AdapterContext& adapter, std::span<const std::uint8_t> frame);

// Copies `bytes` of the current frame's payload from `offset` into the
// packet's buffers, each taking at most its own length.
NDIS_STATUS transfer_data(AdapterContext& adapter, NdisPacket& packet, unsigned offset, unsigned bytes,
                          unsigned* bytes_transferred);

}  // namespace core
