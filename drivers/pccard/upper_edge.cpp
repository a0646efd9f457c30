// The stack's side of the miniport: sends, receive transfers and information
// requests. Only their outer rules live here so far; the transmit path, the
// receive path and the request tables fill them in.
#include "drivers/pccard/koralnds.h"

#include "drivers/core/information_requests.h"
#include "drivers/core/receive_path.h"

namespace pccard {

namespace {
core::AdapterContext& adapter_of(NDIS_HANDLE context) { return *static_cast<core::AdapterContext*>(context); }
}  // namespace

NDIS_STATUS QueryInformation(NDIS_HANDLE context, NDIS_OID oid, void* buffer, unsigned length,
                             unsigned* bytes_written, unsigned* bytes_needed) {
  return core::query_information(driver_globals(), adapter_of(context), oid, buffer, length, bytes_written,
                                 bytes_needed);
}

NDIS_STATUS SetInformation(NDIS_HANDLE context, NDIS_OID oid, void* buffer, unsigned length, unsigned* bytes_read,
                           unsigned* bytes_needed) {
  return core::set_information(driver_globals(), adapter_of(context), oid, buffer, length, bytes_read,
                               bytes_needed);
}

NDIS_STATUS Send(NDIS_HANDLE context, NdisPacket* packet, unsigned) {
  core::AdapterContext& adapter = adapter_of(context);
  // Without a card or a link the packet is dropped as if sent.
  if (adapter.device_gone() || adapter.disconnect_reported) return NDIS_STATUS_SUCCESS;
  packet->reserved_next = nullptr;
  if (adapter.send_tail) adapter.send_tail->reserved_next = packet;
  else adapter.send_head = packet;
  adapter.send_tail = packet;
  ++adapter.send_count;
  return NDIS_STATUS_PENDING;
}

NDIS_STATUS TransferData(NdisPacket* packet, unsigned* bytes_transferred, NDIS_HANDLE context, NDIS_HANDLE,
                         unsigned byte_offset, unsigned bytes_to_transfer) {
  return core::transfer_data(adapter_of(context), *packet, byte_offset, bytes_to_transfer, bytes_transferred);
}

}  // namespace pccard
