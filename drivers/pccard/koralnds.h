#pragma once
// KORALNDS, the PC Card adapter's miniport: its entry and handlers. The
// system calls them through the handler table DriverEntry registers; they
// are declared here for that table and for tests that look at one adapter.

#include "drivers/core/adapter/driver_globals.h"
#include "platform/ndis/ndis.h"

namespace pccard {

NDIS_STATUS DriverEntry(void* driver_object, void* registry_path);

core::DriverGlobals& driver_globals();

NDIS_STATUS Initialize(NDIS_STATUS* open_error_status, unsigned* selected_medium_index,
                       const NDIS_MEDIUM* medium_array, unsigned medium_array_size,
                       NDIS_HANDLE miniport_adapter_handle, NDIS_HANDLE wrapper_configuration_context);
void Halt(NDIS_HANDLE adapter_context);
NDIS_STATUS Reset(bool* addressing_reset, NDIS_HANDLE adapter_context);
void Shutdown(void* adapter_context);

void Isr(bool* interrupt_recognized, bool* queue_handle_interrupt, NDIS_HANDLE adapter_context);
void HandleInterrupt(NDIS_HANDLE adapter_context);
void DisableInterrupt(NDIS_HANDLE adapter_context);
void EnableInterrupt(NDIS_HANDLE adapter_context);

NDIS_STATUS QueryInformation(NDIS_HANDLE adapter_context, NDIS_OID oid, void* buffer, unsigned length,
                             unsigned* bytes_written, unsigned* bytes_needed);
NDIS_STATUS SetInformation(NDIS_HANDLE adapter_context, NDIS_OID oid, void* buffer, unsigned length,
                           unsigned* bytes_read, unsigned* bytes_needed);
NDIS_STATUS Send(NDIS_HANDLE adapter_context, NdisPacket* packet, unsigned flags);
NDIS_STATUS TransferData(NdisPacket* packet, unsigned* bytes_transferred, NDIS_HANDLE adapter_context,
                         NDIS_HANDLE receive_context, unsigned byte_offset, unsigned bytes_to_transfer);

}  // namespace pccard
