// The stack's side of the miniport: sends, receive transfers and information
// requests. Only their outer rules live here so far; the transmit path, the
// receive path and the request tables fill them in.
#include "drivers/pccard/koralnds.h"

#include "drivers/core/receive_path.h"
#include "drivers/core/transmit_path.h"

namespace pccard {

namespace {
core::AdapterContext& adapter_of(NDIS_HANDLE context) { return *static_cast<core::AdapterContext*>(context); }
}  // namespace

NDIS_STATUS QueryInformation(NDIS_HANDLE context, NDIS_OID, void*, unsigned length, unsigned* bytes_written,
                             unsigned* bytes_needed) {
  *bytes_written = 0;
  *bytes_needed = 0;
  if (adapter_of(context).device_gone()) {
    *bytes_needed = length;
    return NDIS_STATUS_ADAPTER_REMOVED;
  }
  return NDIS_STATUS_INVALID_OID;
}

NDIS_STATUS SetInformation(NDIS_HANDLE context, NDIS_OID, void*, unsigned length, unsigned* bytes_read,
                           unsigned* bytes_needed) {
  *bytes_read = 0;
  *bytes_needed = 0;
  if (adapter_of(context).device_gone()) {
    // A removed card takes every setting and does nothing with it.
    *bytes_read = *bytes_needed = length;
    return NDIS_STATUS_SUCCESS;
  }
  return NDIS_STATUS_INVALID_OID;
}

NDIS_STATUS Send(NDIS_HANDLE context, NdisPacket* packet, unsigned) {
  return core::send_packet(adapter_of(context), packet);
}

NDIS_STATUS TransferData(NdisPacket* packet, unsigned* bytes_transferred, NDIS_HANDLE context, NDIS_HANDLE,
                         unsigned byte_offset, unsigned bytes_to_transfer) {
  return core::transfer_data(adapter_of(context), *packet, byte_offset, bytes_to_transfer, bytes_transferred);
}

}  // namespace pccard
