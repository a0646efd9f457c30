// KORALUSB's entry and handlers. The MAC core runs on the adapter's own
// thread (the host's, where NDIS calls the handlers and fires the timers);
// the bus thread only matches answers inside the transport and drops copies
// of the controller's messages into the inbox, then sets the zero-delay
// completion timer. Synchronous requests wait for their answers on the
// adapter's thread while the bus thread goes on serving the pipes.
#include "drivers/usb/koralusb.h"

#include <new>

#include "drivers/core/adapter/bring_up.h"
#include "drivers/core/adapter/controller_events.h"
#include "drivers/core/adapter/keywords.h"
#include "drivers/core/link/media_state.h"
#include "drivers/core/receive/receive_path.h"
#include "drivers/core/requests/information_requests.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/requests/request_channel.h"
#include "drivers/core/transmit/transmit_path.h"
#include "drivers/usb/usb_port.h"
#include "drivers/usb/usb_requests.h"

namespace usb {

namespace {

constexpr std::uint8_t kNdisMajor = 5;
constexpr std::uint8_t kNdisMinor = 1;
constexpr unsigned kCheckForHangSeconds = 10;
constexpr std::uint32_t kAttributes =
    NDIS_ATTRIBUTE_DESERIALIZE | NDIS_ATTRIBUTE_SURPRISE_REMOVE_OK | NDIS_ATTRIBUTE_NOT_CO_NDIS;

UsbAdapterContext& adapter_of(NDIS_HANDLE context) { return *static_cast<UsbAdapterContext*>(context); }

// ---- the bus thread's side: copies into the inbox, then the timer

void deliver(UsbAdapterContext& a, Inbox::Kind kind, std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(a.inbox.mutex);
    if (a.inbox.messages.size() >= Inbox::kCapacity) {
      ++a.inbox.dropped;
      return;
    }
    a.inbox.messages.push_back({kind, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  NdisMSetTimer(&a.completion_timer, 0);
}

void request_done(UsbAdapterContext& a, const RequestResult& result) {
  {
    std::lock_guard lock(a.inbox.mutex);
    a.inbox.request_result = result;
  }
  NdisMSetTimer(&a.completion_timer, 0);
}

void writes_done(UsbAdapterContext& a) {
  {
    std::lock_guard lock(a.inbox.mutex);
    a.inbox.writes_done = true;
  }
  NdisMSetTimer(&a.completion_timer, 0);
}

// ---- the adapter's thread

// A device whose read pipe stopped is gone: nothing reaches it any more.
void notice_removal(UsbAdapterContext& a) {
  if (a.transport && a.transport->started() && !a.transport->reading() && a.controller) {
    a.controller->set_device_gone(true);
  }
}

// The answer of a pended record read, into the request's buffer.
void complete_query(UsbAdapterContext& a, const RequestResult& result) {
  if (!a.pending_query) return;
  const PendingQuery q = *a.pending_query;
  a.pending_query.reset();
  NDIS_STATUS status = result.status;
  if (status == NDIS_STATUS_SUCCESS) {
    if (result.data.size() > q.length) {
      *q.bytes_needed = static_cast<unsigned>(result.data.size());
      status = NDIS_STATUS_BUFFER_TOO_SHORT;
    } else {
      std::copy(result.data.begin(), result.data.end(), q.buffer);
      *q.bytes_written = static_cast<unsigned>(result.data.size());
    }
  }
  NdisMQueryInformationComplete(a.ndis_handle, status);
}

void completion_timer(void*, void* context, void*, void*) {
  UsbAdapterContext& a = *static_cast<UsbAdapterContext*>(context);
  std::deque<Inbox::Message> messages;
  bool wrote = false;
  std::optional<RequestResult> result;
  {
    std::lock_guard lock(a.inbox.mutex);
    messages.swap(a.inbox.messages);
    wrote = a.inbox.writes_done;
    a.inbox.writes_done = false;
    result.swap(a.inbox.request_result);
  }
  notice_removal(a);
  if (result) complete_query(a, *result);
  if (!messages.empty() && core::events_wanted(a)) {
    for (const Inbox::Message& m : messages) {
      if (m.kind == Inbox::Kind::Frame) core::frame_received(a, m.bytes);
      else if (!take_scan_information(a, m.bytes)) core::information_received(a, m.bytes);
    }
    core::events_served(a);
  } else if (wrote) {
    core::transmit_completed(a);
  }
}

void usb_tick(void* s1, void* context, void* s2, void* s3) {
  UsbAdapterContext& a = *static_cast<UsbAdapterContext*>(context);
  if (a.transport) a.transport->tick();
  notice_removal(a);
  requests_tick(a);
  core::one_second_timer(s1, context, s2, s3);
}

void stop_pipes(UsbAdapterContext& a) {
  if (!a.transport) return;
  a.transport->set_stop_bits(stop::kAll);
  a.transport->stop();
}

// Frees everything an adapter holds, however far initialise got.
void halt_adapter(std::unique_ptr<core::AdapterContext> owned) {
  UsbAdapterContext& a = static_cast<UsbAdapterContext&>(*owned);
  if (a.controller && !a.device_gone()) port_disable(a, true);
  a.quiesced = 1;
  if (a.transport) a.transport->set_stop_bits(stop::kFrames);
  a.link_state = core::link::kDown;
  core::report_disconnect(a);
  core::complete_queued_sends(a, NDIS_STATUS_SUCCESS);
  stop_pipes(a);
  // A query still waiting for the adapter ends with it.
  if (a.pending_query) complete_query(a, RequestResult{});
  if (a.timer_running) {
    bool cancelled = false;
    NdisMCancelTimer(&a.timer, &cancelled);
    if (!cancelled) NdisMSleep(1000);
    a.timer_running = 0;
  }
  if (a.completion_timer_initialized) {
    bool cancelled = false;
    NdisMCancelTimer(&a.completion_timer, &cancelled);
  }
  if (a.shutdown_registered) NdisMDeregisterAdapterShutdownHandler(a.ndis_handle);
  a.shutdown_registered = 0;
  core::deregister_from_request_module(driver_globals(), a);
  // Key material does not outlive the adapter in freed memory.
  if (a.work_pool) *a.work_pool = core::Rc4ScheduleCache();
  a.wep_keys.clear();
  a.controller.reset();
  a.transport.reset();
}

NDIS_STATUS start(UsbAdapterContext& a) {
  platform::UsbBus* device = nullptr;
  NdisMGetDeviceProperty(a.ndis_handle, &device);
  if (!device) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER, {1});
    return NDIS_STATUS_ADAPTER_NOT_FOUND;
  }
  NdisMInitializeTimer(&a.completion_timer, a.ndis_handle, completion_timer, &a);
  a.completion_timer_initialized = 1;
  UsbTransport::Events events;
  events.frame = [&a](std::span<const std::uint8_t> m) { deliver(a, Inbox::Kind::Frame, m); };
  events.information = [&a](std::span<const std::uint8_t> m) { deliver(a, Inbox::Kind::Information, m); };
  events.write_done = [&a] { writes_done(a); };
  events.request_done = [&a](const RequestResult& r) { request_done(a, r); };
  a.transport = std::make_unique<UsbTransport>(*device, std::move(events));
  if (a.transport->start({a.num_alloc_rx_bufs, a.num_alloc_tx_bufs}) != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, {});
    return NDIS_STATUS_ADAPTER_NOT_FOUND;
  }
  a.controller = std::make_unique<UsbPort>(*a.transport);

  NdisMSetAttributesEx(a.ndis_handle, &a, kCheckForHangSeconds, kAttributes, 0);
  *a.work_pool = core::Rc4ScheduleCache();
  a.iv_sequence = core::IvSequence(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&a) |
                                                              reinterpret_cast<std::uintptr_t>(a.configuration_handle)),
                                   a.iv_repeat_factor);
  NdisMInitializeTimer(&a.timer, a.ndis_handle, usb_tick, &a);
  a.timer_initialized = 1;
  const bool up = core::hardware_bring_up(a);
  NdisMSleep(100000);
  if (!up && a.radio_enabled()) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, {});
    return NDIS_STATUS_ADAPTER_NOT_FOUND;
  }
  return NDIS_STATUS_SUCCESS;
}

}  // namespace

core::DriverGlobals& driver_globals() {
  static core::DriverGlobals globals;
  return globals;
}

NDIS_STATUS DriverEntry(void* driver_object, void* registry_path) {
  core::DriverGlobals& g = driver_globals();
  NdisInitializeWrapper(&g.wrapper, driver_object, registry_path, nullptr);
  g.adapters.reset();
  g.adapter_count = 0;

  NdisMiniportCharacteristics ch;
  ch.MajorNdisVersion = kNdisMajor;
  ch.MinorNdisVersion = kNdisMinor;
  ch.HaltHandler = Halt;
  ch.InitializeHandler = Initialize;
  ch.QueryInformationHandler = QueryInformation;
  ch.ResetHandler = Reset;
  ch.SendHandler = Send;
  ch.SetInformationHandler = SetInformation;
  ch.TransferDataHandler = TransferData;
  ch.SendPacketsHandler = SendPackets;
  ch.PnPEventNotifyHandler = PnPEventNotify;
  ch.ShutdownHandler = Shutdown;
  NDIS_STATUS status = NdisMRegisterMiniport(g.wrapper, &ch, sizeof ch);
  if (status == NDIS_STATUS_BAD_VERSION) {
    // A system that only knows NDIS 5.0 takes the same handlers as 5.0; the
    // shutdown handler is then registered per adapter.
    ch.MinorNdisVersion = 0;
    status = NdisMRegisterMiniport(g.wrapper, &ch, sizeof ch);
  }
  if (status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(g.wrapper, NDIS_ERROR_CODE_DRIVER_FAILURE, {7, 0x1700});
    NdisTerminateWrapper(g.wrapper, nullptr);
    return NDIS_STATUS_FAILURE;
  }
  g.ndis_major = ch.MajorNdisVersion;
  g.ndis_minor = ch.MinorNdisVersion;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS Initialize(NDIS_STATUS*, unsigned* selected_medium_index, const NDIS_MEDIUM* medium_array,
                       unsigned medium_array_size, NDIS_HANDLE miniport_adapter_handle,
                       NDIS_HANDLE wrapper_configuration_context) {
  if (!core::select_802_3_medium(medium_array, medium_array_size, selected_medium_index))
    return NDIS_STATUS_UNSUPPORTED_MEDIA;

  std::unique_ptr<UsbAdapterContext> owned;
  try {
    owned = std::make_unique<UsbAdapterContext>();
    owned->work_pool = std::make_unique<core::Rc4ScheduleCache>();
  } catch (const std::bad_alloc&) {
    NdisWriteErrorLogEntry(miniport_adapter_handle, NDIS_ERROR_CODE_OUT_OF_RESOURCES, {0x300});
    return NDIS_STATUS_RESOURCES;
  }
  UsbAdapterContext& a = *owned;
  a.ndis_handle = miniport_adapter_handle;
  a.configuration_handle = wrapper_configuration_context;

  NDIS_STATUS status = core::read_keywords(a, wrapper_configuration_context, core::usb_keywords());
  if (status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER, {0});
  } else {
    core::derive_settings(a, wrapper_configuration_context);
    a.current_lookahead = core::kLookahead;
    status = start(a);
  }
  if (status != NDIS_STATUS_SUCCESS) {
    halt_adapter(std::move(owned));
    return status;
  }

  core::link_adapter(driver_globals(), std::move(owned));
  // The request module wants its answer before the call returns: it gets
  // the core's waiting requests, never a pending one.
  if (a.running_win9x) core::register_with_request_module(driver_globals(), a, QueryInformationWaiting);
  if (driver_globals().ndis_minor == 0) {
    NdisMRegisterAdapterShutdownHandler(a.ndis_handle, &a, Shutdown);
    a.shutdown_registered = 1;
  }
  return NDIS_STATUS_SUCCESS;
}

void Halt(NDIS_HANDLE context) {
  std::unique_ptr<core::AdapterContext> owned = core::unlink_adapter(driver_globals(), &adapter_of(context));
  if (owned) halt_adapter(std::move(owned));
}

NDIS_STATUS Reset(bool*, NDIS_HANDLE) {
  // The USB adapter has nothing a reset could mend that the stack could ask
  // for: the pipes recover by themselves or the device is gone.
  return NDIS_STATUS_SUCCESS;
}

void Shutdown(void* context) {
  UsbAdapterContext& a = adapter_of(context);
  // Told, not waited for: the system is going down.
  port_disable(a, false);
  if (a.transport) a.transport->set_stop_bits(stop::kAll);
  a.link_state = core::link::kDown;
  core::report_disconnect(a);
  a.quiesced = 1;
}

void PnPEventNotify(NDIS_HANDLE, NDIS_DEVICE_PNP_EVENT, void*, unsigned) {}

NDIS_STATUS QueryInformation(NDIS_HANDLE context, NDIS_OID oid, void* buffer, unsigned length,
                             unsigned* bytes_written, unsigned* bytes_needed) {
  UsbAdapterContext& a = adapter_of(context);
  // A record read goes out as its message, and the answer completes the
  // request later, from the completion timer.
  constexpr unsigned kRecordMinimum = 6;
  if (oid == OID_PRIV_RECORD && buffer && length >= kRecordMinimum && a.controller && !a.device_gone() &&
      !a.pending_query) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const auto id = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    *bytes_written = *bytes_needed = 0;
    a.pending_query = PendingQuery{static_cast<std::uint8_t*>(buffer), length, bytes_written, bytes_needed};
    if (a.transport->read_record(id, false) == NDIS_STATUS_PENDING) return NDIS_STATUS_PENDING;
    a.pending_query.reset();
    notice_removal(a);
    return a.device_gone() ? NDIS_STATUS_ADAPTER_REMOVED : NDIS_STATUS_FAILURE;
  }
  return QueryInformationWaiting(context, oid, buffer, length, bytes_written, bytes_needed);
}

NDIS_STATUS QueryInformationWaiting(NDIS_HANDLE context, NDIS_OID oid, void* buffer, unsigned length,
                                    unsigned* bytes_written, unsigned* bytes_needed) {
  return core::query_information(driver_globals(), adapter_of(context), oid, buffer, length, bytes_written,
                                 bytes_needed, &transport_requests());
}

NDIS_STATUS SetInformation(NDIS_HANDLE context, NDIS_OID oid, void* buffer, unsigned length, unsigned* bytes_read,
                           unsigned* bytes_needed) {
  return core::set_information(driver_globals(), adapter_of(context), oid, buffer, length, bytes_read,
                               bytes_needed, &transport_requests());
}

NDIS_STATUS Send(NDIS_HANDLE context, NdisPacket* packet, unsigned) {
  UsbAdapterContext& a = adapter_of(context);
  notice_removal(a);
  if (a.transport && (a.transport->stop_bits() & stop::kFrames)) return NDIS_STATUS_SUCCESS;
  return core::send_packet(a, packet);
}

void SendPackets(NDIS_HANDLE context, NdisPacket** packets, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const NDIS_STATUS status = Send(context, packets[i], 0);
    if (status != NDIS_STATUS_PENDING) NdisMSendComplete(adapter_of(context).ndis_handle, packets[i], status);
  }
}

NDIS_STATUS TransferData(NdisPacket* packet, unsigned* bytes_transferred, NDIS_HANDLE context, NDIS_HANDLE,
                         unsigned byte_offset, unsigned bytes_to_transfer) {
  return core::transfer_data(adapter_of(context), *packet, byte_offset, bytes_to_transfer, bytes_transferred);
}

}  // namespace usb
