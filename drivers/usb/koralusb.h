#pragma once
// KORALUSB, the USB adapter's miniport: the MAC core over the USB transport,
// registered as a deserialized NDIS 5.1 miniport (5.0 on a system that knows
// no more). Its entry and handlers are declared here for the handler table
// and for tests that look at one adapter.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/adapter/driver_globals.h"
#include "drivers/usb/usb_scan.h"
#include "drivers/usb/usb_transport.h"
#include "platform/ndis/ndis.h"

namespace usb {

// What the bus thread hands to the adapter's own thread: copies of the
// messages the controller sent, taken by the zero-delay completion timer.
struct Inbox {
  enum class Kind { Frame, Information };
  struct Message {
    Kind kind = Kind::Frame;
    std::vector<std::uint8_t> bytes;
  };
  // Messages beyond this wait in the controller (reading goes on, these are
  // dropped and counted): a stalled host must not grow without end.
  static constexpr std::size_t kCapacity = 256;

  std::mutex mutex;
  std::deque<Message> messages;
  bool writes_done = false;
  // The end of a request whose caller did not wait.
  std::optional<RequestResult> request_result;
  std::uint64_t dropped = 0;
};

// A query that waits for the adapter's answer: where the answer goes.
struct PendingQuery {
  std::uint8_t* buffer = nullptr;
  unsigned length = 0;
  unsigned* bytes_written = nullptr;
  unsigned* bytes_needed = nullptr;
};

// The USB adapter: the core's context, then the transport and what crosses
// from the bus thread.
struct UsbAdapterContext : core::AdapterContext {
  std::unique_ptr<UsbTransport> transport;
  Inbox inbox;
  std::optional<PendingQuery> pending_query;
  NdisMiniportTimer completion_timer;
  std::uint8_t completion_timer_initialized = 0;
  // The networks the last scan found, and the signal measured this second.
  ScanStore scan;
  std::optional<std::int32_t> rssi;
};

NDIS_STATUS DriverEntry(void* driver_object, void* registry_path);

core::DriverGlobals& driver_globals();

NDIS_STATUS Initialize(NDIS_STATUS* open_error_status, unsigned* selected_medium_index,
                       const NDIS_MEDIUM* medium_array, unsigned medium_array_size,
                       NDIS_HANDLE miniport_adapter_handle, NDIS_HANDLE wrapper_configuration_context);
void Halt(NDIS_HANDLE adapter_context);
NDIS_STATUS Reset(bool* addressing_reset, NDIS_HANDLE adapter_context);
void Shutdown(void* adapter_context);
void PnPEventNotify(NDIS_HANDLE adapter_context, NDIS_DEVICE_PNP_EVENT event, void* buffer, unsigned length);

// A record read (OID_PRIV_RECORD) pends until the adapter answers; the rest
// are answered before the call returns.
NDIS_STATUS QueryInformation(NDIS_HANDLE adapter_context, NDIS_OID oid, void* buffer, unsigned length,
                             unsigned* bytes_written, unsigned* bytes_needed);
// Every query answered before the call returns, for the request module.
NDIS_STATUS QueryInformationWaiting(NDIS_HANDLE adapter_context, NDIS_OID oid, void* buffer, unsigned length,
                                    unsigned* bytes_written, unsigned* bytes_needed);
NDIS_STATUS SetInformation(NDIS_HANDLE adapter_context, NDIS_OID oid, void* buffer, unsigned length,
                           unsigned* bytes_read, unsigned* bytes_needed);
NDIS_STATUS Send(NDIS_HANDLE adapter_context, NdisPacket* packet, unsigned flags);
void SendPackets(NDIS_HANDLE adapter_context, NdisPacket** packets, unsigned count);
NDIS_STATUS TransferData(NdisPacket* packet, unsigned* bytes_transferred, NDIS_HANDLE adapter_context,
                         NDIS_HANDLE receive_context, unsigned byte_offset, unsigned bytes_to_transfer);

}  // namespace usb
