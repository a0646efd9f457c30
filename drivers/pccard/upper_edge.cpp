// The stack's side of the miniport: sends, receive transfers and information
// requests. Only their outer rules live here so far; the transmit path, the
// receive path and the request tables fill them in.
#include "drivers/pccard/koralnds.h"

#include "drivers/core/requests/information_requests.h"
#include "drivers/core/receive/receive_path.h"
#include "drivers/core/transmit/transmit_path.h"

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
  return core::send_packet(adapter_of(context), packet);
}

NDIS_STATUS TransferData(NdisPacket* packet, unsigned* bytes_transferred, NDIS_HANDLE context, NDIS_HANDLE,
                         unsigned byte_offset, unsigned bytes_to_transfer) {
  return core::transfer_data(adapter_of(context), *packet, byte_offset, bytes_to_transfer, bytes_transferred);
}

}  // namespace pccard
