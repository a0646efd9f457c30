#pragma once
// KORALUSB, the USB adapter's miniport: the MAC core over the USB transport,
// registered as a deserialized NDIS 5.1 miniport (5.0 on a system that knows
// no more). Its entry and handlers are declared here for the handler table
// and for tests that look at one adapter.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/adapter/driver_globals.h"
#include "drivers/usb/adapter_steps.h"
#include "drivers/usb/completion_queue.h"
#include "drivers/usb/usb_scan.h"
#include "drivers/usb/usb_transport.h"
#include "platform/ndis/ndis.h"

namespace usb {

// What the bus thread hands to the adapter's completion timer: copies of the
// messages the controller sent and the ends of requests nobody waited for.
struct Inbox {
  enum class Kind { Frame, Information };
  struct Message {
    Kind kind = Kind::Frame;
    std::vector<std::uint8_t> bytes;
  };
  // Messages beyond this wait in the controller (reading goes on, these are
  // dropped and counted): a stalled host must not grow without end.
  static constexpr std::size_t kCapacity = 256;

  NdisSpinLock lock;
  std::deque<Message> messages;
  bool writes_done = false;
  std::deque<RequestResult> request_results;
  std::uint64_t dropped = 0;
};

// A query or set the miniport pended, as the completion timer reports it.
struct RequestCompletion {
  bool set = false;
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
};
struct SendCompletion {
  NdisPacket* packet = nullptr;
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
};

// The USB adapter: the core's context, then the transport and what crosses
// between threads.
//
// Threads: NDIS calls Send, SendPackets and the request handlers on any
// thread, the bus thread completes transfers, and the host's thread runs the
// timers. The core's state is touched by one thread at a time: every handler
// and timer takes `core_lock` around its core work (re-entered when a
// protocol sends from inside a receive indication). The bus thread never
// takes it: it only fills the inbox and sets the completion timer. NDIS
// completions are made only by the completion timer, from the two completion
// queues, with no lock of the driver's held.
struct UsbAdapterContext : core::AdapterContext {
  std::unique_ptr<UsbTransport> transport;
  std::recursive_mutex core_lock;
  Inbox inbox;
  // Multi-step adapter work: the configuration sequence, pended requests.
  AdapterMachine machine;
  CompletionQueue<SendCompletion> send_completions;
  CompletionQueue<RequestCompletion> request_completions;
  NdisMiniportTimer completion_timer;
  std::uint8_t completion_timer_initialized = 0;
  // The networks the last scan found, and the signal measured this second.
  ScanStore scan;
  std::optional<std::int32_t> rssi;
  // Information frames that came while a pended request held the transport:
  // taking one may need records read, so they wait, in order, for its end.
  std::deque<std::vector<std::uint8_t>> held_information;
  // The transport's count of good answers the tick last saw.
  std::uint64_t answers_seen = 0;

  // Queued for the completion timer, whatever thread finished the packet.
  void complete_send(NdisPacket* packet, NDIS_STATUS status) override;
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

// Requests that need the adapter pend until its answers came (see
// pended_requests.h); the rest are answered before the call returns.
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
