// KORALUSB's entry and handlers. NDIS calls the handlers on any thread (the
// miniport is deserialized); the bus thread completes transfers; the host's
// thread runs the timers. Every handler and timer does its core work under
// the adapter's core lock. The bus thread only copies the controller's
// messages and the ends of pended requests into the inbox and sets the
// zero-delay completion timer, which feeds them to the core, re-enters the
// adapter's machine and then, with no lock held, makes the NDIS completions
// queued meanwhile. Requests that need the adapter pend (pended_requests.h);
// the others are answered in the call.
#include "drivers/usb/koralusb.h"

#include <memory>
#include <variant>

#include "drivers/core/adapter/bring_up.h"
#include "drivers/core/adapter/controller_events.h"
#include "drivers/core/adapter/keywords.h"
#include "drivers/core/adapter/miniport_glue.h"
#include "drivers/core/link/media_state.h"
#include "drivers/core/receive/receive_path.h"
#include "drivers/core/requests/information_requests.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/requests/request_channel.h"
#include "drivers/core/transmit/transmit_path.h"
#include "drivers/usb/pended_requests.h"
#include "drivers/usb/usb_configuration.h"
#include "drivers/usb/usb_port.h"
#include "drivers/usb/usb_requests.h"

namespace usb {

void UsbAdapterContext::complete_send(NdisPacket* packet, NDIS_STATUS status) {
  send_completions.push({packet, status});
  if (completion_timer_initialized) NdisMSetTimer(&completion_timer, 0);
}

namespace {

constexpr std::uint8_t kNdisMajor = 5;
constexpr std::uint8_t kNdisMinor = 1;
constexpr unsigned kCheckForHangSeconds = 10;
constexpr std::uint32_t kAttributes =
    NDIS_ATTRIBUTE_DESERIALIZE | NDIS_ATTRIBUTE_SURPRISE_REMOVE_OK | NDIS_ATTRIBUTE_NOT_CO_NDIS;

using CoreHeld = std::lock_guard<std::recursive_mutex>;

UsbAdapterContext& adapter_of(NDIS_HANDLE context) { return *static_cast<UsbAdapterContext*>(context); }

// ---- the bus thread's side: copies into the inbox, then the timer

void deliver(UsbAdapterContext& a, Inbox::Kind kind, std::span<const std::uint8_t> bytes) {
  {
    NdisSpinLockHeld held(a.inbox.lock);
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
    NdisSpinLockHeld held(a.inbox.lock);
    a.inbox.request_results.push_back(result);
  }
  NdisMSetTimer(&a.completion_timer, 0);
}

void writes_done(UsbAdapterContext& a) {
  {
    NdisSpinLockHeld held(a.inbox.lock);
    a.inbox.writes_done = true;
  }
  NdisMSetTimer(&a.completion_timer, 0);
}

// ---- under the core lock

// A device whose read pipe stopped is gone: nothing reaches it any more.
void notice_removal(UsbAdapterContext& a) {
  if (a.transport && a.transport->started() && !a.transport->reading() && a.controller) {
    a.controller->set_device_gone(true);
  }
}

// Sends what the controller has room for; packets stay queued meanwhile.
void transmit(UsbAdapterContext& a) {
  if (a.receive.indicating == 0) core::transmit_completed(a);
}

// A packet from the stack: done at once while frames are stopped or the
// link is down, else queued for the transmit steps and pending.
NDIS_STATUS queue_send(UsbAdapterContext& a, NdisPacket* packet) {
  notice_removal(a);
  if (!a.transport || (a.transport->stop_bits() & stop::kFrames) || a.disconnect_reported || a.device_gone()) {
    return NDIS_STATUS_SUCCESS;
  }
  packet->status = NDIS_STATUS_PENDING;
  core::queue_packet(a, packet);
  transmit(a);
  return NDIS_STATUS_PENDING;
}

// Starts a request's steps on the machine. PENDING, or the outcome when it
// ended before any answer was awaited.
NDIS_STATUS start_request(UsbAdapterContext& a, bool set, PendedRequest request, unsigned* done, unsigned* needed) {
  *done = *needed = 0;
  auto starting = std::make_shared<bool>(true);
  auto at_once = std::make_shared<core::RequestOutcome>();
  auto finish = [&a, set, done, needed, starting, at_once, outcome = std::move(request.outcome)](NDIS_STATUS end) {
    const core::RequestOutcome o = outcome(end);
    if (*starting) {
      *at_once = o;
      return;
    }
    *done = o.done;
    *needed = o.needed;
    a.request_completions.push({set, o.status});
    NdisMSetTimer(&a.completion_timer, 0);
  };
  const NDIS_STATUS started = a.machine.start(std::move(request.steps), false, std::move(finish));
  *starting = false;
  if (started == NDIS_STATUS_PENDING) return NDIS_STATUS_PENDING;
  // The system hands requests one at a time; a machine that is busy runs
  // the adapter's own work (a bring-up).
  if (started == NDIS_STATUS_RESOURCES) return NDIS_STATUS_ADAPTER_NOT_READY;
  notice_removal(a);
  if (a.device_gone()) return NDIS_STATUS_ADAPTER_REMOVED;
  *done = at_once->done;
  *needed = at_once->needed;
  return at_once->status;
}

bool adapter_reachable(UsbAdapterContext& a) {
  notice_removal(a);
  return a.controller && a.transport && !a.device_gone();
}

// A query or set: pended when it needs the adapter, else the core's answer.
NDIS_STATUS serve_request(UsbAdapterContext& a, bool set, NDIS_OID oid, void* buffer, unsigned length, unsigned* done,
                          unsigned* needed) {
  CoreHeld held(a.core_lock);
  if ((buffer || length == 0) && adapter_reachable(a)) {
    const std::span bytes(static_cast<std::uint8_t*>(buffer), buffer ? length : 0);
    if (buffer) {
      if (auto request = set ? pended_set(oid, bytes) : pended_query(oid, bytes)) {
        return start_request(a, set, std::move(*request), done, needed);
      }
    }
    // The USB adapter's own identifiers: those that need the adapter pend
    // the same way (the plan's steps on the machine, its finish on their
    // answers), the others are answered now.
    if (auto own = own_request(a, set, oid, bytes)) {
      if (auto* plan = std::get_if<StepPlan>(&*own)) {
        return start_request(a, set, pended_plan(std::move(*plan)), done, needed);
      }
      const auto& outcome = std::get<core::RequestOutcome>(*own);
      *done = outcome.done;
      *needed = outcome.needed;
      return outcome.status;
    }
  }
  return set ? core::set_information(driver_globals(), a, oid, buffer, length, done, needed, &transport_requests())
             : core::query_information(driver_globals(), a, oid, buffer, length, done, needed, &transport_requests());
}

void take_information(UsbAdapterContext& a, std::span<const std::uint8_t> information) {
  if (!take_scan_information(a, information)) core::information_received(a, information);
}

// The end of what the bus thread reported: messages to the core, answers to
// the machine, then the transmit steps. An information frame waits while a
// pended request holds the transport, since taking it may read records.
void serve_inbox(UsbAdapterContext& a) {
  std::deque<Inbox::Message> messages;
  std::deque<RequestResult> results;
  bool wrote = false;
  {
    NdisSpinLockHeld held(a.inbox.lock);
    messages.swap(a.inbox.messages);
    results.swap(a.inbox.request_results);
    wrote = a.inbox.writes_done;
    a.inbox.writes_done = false;
  }
  notice_removal(a);
  for (const RequestResult& r : results) a.machine.resume(r);
  const bool transport_held = a.machine.running() || (a.transport && a.transport->request_active());
  const bool held_due = !transport_held && !a.held_information.empty();
  if ((!messages.empty() || held_due) && core::events_wanted(a)) {
    if (held_due) {
      for (const auto& information : a.held_information) take_information(a, information);
      a.held_information.clear();
    }
    for (Inbox::Message& m : messages) {
      if (m.kind == Inbox::Kind::Frame) core::frame_received(a, m.bytes);
      else if (transport_held) a.held_information.push_back(std::move(m.bytes));
      else take_information(a, m.bytes);
    }
    core::events_served(a);
  } else if (wrote || a.send_head) {
    transmit(a);
  }
}

// ---- the NDIS completions: only here, with no lock of ours held

void make_completions(UsbAdapterContext& a) {
  for (const SendCompletion& c : a.send_completions.take_all()) NdisMSendComplete(a.ndis_handle, c.packet, c.status);
  for (const RequestCompletion& c : a.request_completions.take_all()) {
    if (c.set) NdisMSetInformationComplete(a.ndis_handle, c.status);
    else NdisMQueryInformationComplete(a.ndis_handle, c.status);
  }
}

void completion_timer(void*, void* context, void*, void*) {
  UsbAdapterContext& a = *static_cast<UsbAdapterContext*>(context);
  {
    CoreHeld held(a.core_lock);
    serve_inbox(a);
  }
  make_completions(a);
}

void usb_tick(void* s1, void* context, void* s2, void* s3) {
  UsbAdapterContext& a = *static_cast<UsbAdapterContext*>(context);
  CoreHeld held(a.core_lock);
  if (a.transport) {
    a.transport->tick();
    // A good answer is a sign of life as much as an event is.
    const std::uint64_t answers = a.transport->silence_resets();
    if (answers != a.answers_seen) {
      a.answers_seen = answers;
      a.watch.silence_counter = 0;
    }
  }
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
  {
    CoreHeld held(a.core_lock);
    if (a.controller && !a.device_gone()) port_disable(a, true);
    a.quiesced = 1;
    if (a.transport) a.transport->set_stop_bits(stop::kFrames);
    a.link_state = core::link::kDown;
    core::report_disconnect(a);
    core::complete_queued_sends(a, NDIS_STATUS_SUCCESS);
    // Stopping releases a request still waiting for the adapter; its end
    // comes through the inbox like any other.
    stop_pipes(a);
    serve_inbox(a);
    if (a.machine.running()) a.machine.resume(RequestResult{});
  }
  make_completions(a);
  core::cancel_tick(a);
  if (a.completion_timer_initialized) {
    bool cancelled = false;
    NdisMCancelTimer(&a.completion_timer, &cancelled);
  }
  core::forget_adapter(driver_globals(), a);
  a.machine.attach(nullptr);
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
  a.machine.attach(a.transport.get());
  a.configuration_sequence = run_configuration;

  NdisMSetAttributesEx(a.ndis_handle, &a, kCheckForHangSeconds, kAttributes, 0);
  core::start_keying(a);
  NdisMInitializeTimer(&a.timer, a.ndis_handle, usb_tick, &a);
  a.timer_initialized = 1;
  const bool up = core::hardware_bring_up(a);
  // The tick runs whatever the bring-up did: it is what gives pended
  // requests their time limit.
  core::start_timer(a);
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
  core::open_wrapper(g, driver_object, registry_path);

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
  // A system that only knows NDIS 5.0 takes the same handlers as 5.0; the
  // shutdown handler is then registered per adapter.
  return core::register_miniport(g, ch, true);
}

NDIS_STATUS Initialize(NDIS_STATUS*, unsigned* selected_medium_index, const NDIS_MEDIUM* medium_array,
                       unsigned medium_array_size, NDIS_HANDLE miniport_adapter_handle,
                       NDIS_HANDLE wrapper_configuration_context) {
  std::unique_ptr<UsbAdapterContext> owned;
  NDIS_STATUS status = core::new_adapter(medium_array, medium_array_size, selected_medium_index, miniport_adapter_handle,
                                         wrapper_configuration_context, {0x300}, owned);
  if (status != NDIS_STATUS_SUCCESS) return status;
  UsbAdapterContext& a = *owned;

  status = core::read_keywords(a, wrapper_configuration_context, core::usb_keywords());
  if (status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(a.ndis_handle, NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER, {0});
  } else {
    core::derive_settings(a, wrapper_configuration_context);
    a.current_lookahead = core::kLookahead;
    CoreHeld held(a.core_lock);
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
  CoreHeld held(a.core_lock);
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
  return serve_request(adapter_of(context), false, oid, buffer, length, bytes_written, bytes_needed);
}

NDIS_STATUS QueryInformationWaiting(NDIS_HANDLE context, NDIS_OID oid, void* buffer, unsigned length,
                                    unsigned* bytes_written, unsigned* bytes_needed) {
  UsbAdapterContext& a = adapter_of(context);
  CoreHeld held(a.core_lock);
  notice_removal(a);
  return core::query_information(driver_globals(), a, oid, buffer, length, bytes_written, bytes_needed,
                                 &transport_requests());
}

NDIS_STATUS SetInformation(NDIS_HANDLE context, NDIS_OID oid, void* buffer, unsigned length, unsigned* bytes_read,
                           unsigned* bytes_needed) {
  return serve_request(adapter_of(context), true, oid, buffer, length, bytes_read, bytes_needed);
}

NDIS_STATUS Send(NDIS_HANDLE context, NdisPacket* packet, unsigned) {
  UsbAdapterContext& a = adapter_of(context);
  CoreHeld held(a.core_lock);
  return queue_send(a, packet);
}

void SendPackets(NDIS_HANDLE context, NdisPacket** packets, unsigned count) {
  UsbAdapterContext& a = adapter_of(context);
  CoreHeld held(a.core_lock);
  // Each packet is completed on its own, the ones done at once as well.
  for (unsigned i = 0; i < count; ++i) {
    const NDIS_STATUS status = queue_send(a, packets[i]);
    if (status != NDIS_STATUS_PENDING) a.complete_send(packets[i], status);
  }
}

NDIS_STATUS TransferData(NdisPacket* packet, unsigned* bytes_transferred, NDIS_HANDLE context, NDIS_HANDLE,
                         unsigned byte_offset, unsigned bytes_to_transfer) {
  UsbAdapterContext& a = adapter_of(context);
  CoreHeld held(a.core_lock);
  return core::transfer_data(a, *packet, byte_offset, bytes_to_transfer, bytes_transferred);
}

}  // namespace usb
