/*
 * Brings an adapter's hardware up and keeps its one-second bookkeeping. hardware_bring_up fails
 * queued sends, stops the timer, resets software state, restarts the controller and runs the
 * configuration sequence and port start. It turns events and the timer on only when every step
 * succeeds. reset_adapter wraps it for an NDIS reset, reading the station address and programming
 * a configured one. one_second_timer drives one_second_tick, which counts down the silence, scan,
 * IBSS, media-delay and reset counters that other code arms.
 */
#include "drivers/core/adapter/bring_up.h"

#include <algorithm>

#include "drivers/core/adapter/configuration_sequence.h"
#include "drivers/core/link/media_state.h"
#include "drivers/core/adapter/port_start.h"

namespace core {

namespace {

constexpr unsigned kTickMilliseconds = 1000;
constexpr std::int32_t kResetTicks = 3;
constexpr std::uint32_t kSilentSeconds = 20;
constexpr std::uint8_t kScanGiveUp = 4;
constexpr std::uint8_t kIbssPeriod = 10;

void fail_queued_sends(AdapterContext& adapter) {
  // The queue is detached before any completion, so complete_send sees an empty queue. Each
  // packet's link is cleared before it is handed back.
  NdisPacket* packet = adapter.send_head;
  adapter.send_head = adapter.send_tail = nullptr;
  adapter.send_count = 0;
  while (packet) {
    NdisPacket* next = packet->reserved_next;
    packet->reserved_next = nullptr;
    adapter.complete_send(packet, NDIS_STATUS_FAILURE);
    packet = next;
  }
}

}  // namespace

void stop_timer(AdapterContext& adapter) {
  if (!adapter.timer_running) return;
  bool cancelled = false;
  // Whether the cancel caught a pending tick is ignored; the flag is cleared either way.
  NdisMCancelTimer(&adapter.timer, &cancelled);
  adapter.timer_running = 0;
}

void start_timer(AdapterContext& adapter) {
  if (adapter.timer_running) return;
  NdisMSetPeriodicTimer(&adapter.timer, kTickMilliseconds);
  adapter.timer_running = 1;
}

void reset_software_state(AdapterContext& adapter) {
  adapter.quiesced = 0;
  adapter.controller->set_device_gone(false);
  // Ad hoc modes count as connected from the start; infrastructure waits for
  // its association.
  adapter.disconnect_reported = (!adapter.radio_enabled() || adapter.network_type == 1) ? 1 : 0;
  adapter.watch.disconnect_delay = -1;
  adapter.watch.connect_delay = -1;
  adapter.reset_countdown = -1;
  adapter.link_state = link::kDown;
  // Starting at 1 arms the silence count. A tick raises it while it is nonzero, and the tick after
  // it passes 20 sets link::kSilent. A value of 0 stops the count.
  adapter.watch.silence_counter = 1;
  adapter.watch.ibss_seen = 0;
  adapter.watch.ibss_ten_seconds = 0;
  adapter.statistics = {};
}

bool hardware_bring_up(AdapterContext& adapter) {
  fail_queued_sends(adapter);
  if (!adapter.controller || adapter.device_gone()) return false;
  ControllerPort& mac = *adapter.controller;

  stop_timer(adapter);
  reset_software_state(adapter);
  // A failure from here on leaves the timer stopped and events off.
  if (!mac.restart()) return false;

  if (adapter.configuration_sequence) {
    if (!adapter.configuration_sequence(adapter)) return false;
  } else {
    run_configuration_sequence(adapter);
  }

  if (!adapter.radio_enabled()) {
    // With the radio off, the MAC is disabled and the bring-up reports failure. reset_adapter
    // turns that failure into success.
    mac.command(commands::disable());
    return false;
  }
  if (!start_port(adapter)) return false;

  mac.events_on();
  start_timer(adapter);
  return true;
}

NDIS_STATUS reset_adapter(AdapterContext& adapter, bool* addressing_reset) {
  report_disconnect(adapter);
  if (!hardware_bring_up(adapter)) {
    // A failed bring-up returns ADAPTER_NOT_READY with the radio on, and SUCCESS with the radio
    // off.
    return adapter.radio_enabled() ? NDIS_STATUS_ADAPTER_NOT_READY : NDIS_STATUS_SUCCESS;
  }
  ControllerPort& mac = *adapter.controller;
  auto permanent = mac.get_record(rid::kStationAddress);
  // A missing station record, or one with fewer than three data elements, is logged as a hardware
  // failure.
  if (!permanent || permanent->data.size() < 3) {
    NdisWriteErrorLogEntry(adapter.ndis_handle, NDIS_ERROR_CODE_HARDWARE_FAILURE, {0, 2});
    return NDIS_STATUS_ADAPTER_NOT_READY;
  }
  const auto bytes = permanent->data_bytes();
  std::copy_n(bytes.begin(), 6, adapter.permanent_address.begin());
  // An all-zero configured address counts as none, and the permanent address is used.
  if (adapter.configured_address == MacAddress{}) {
    adapter.current_address = adapter.permanent_address;
  } else {
    adapter.current_address = adapter.configured_address;
    mac.put_record(bytes_record(rid::kStationAddress, adapter.current_address));
    // The firmware takes a new address only across a disable and enable;
    // no event may be served meanwhile.
    EventsHeld held(mac);
    mac.command(commands::disable());
    mac.command(commands::enable());
  }

  // Without an out flag the reset finishes at once.
  if (!addressing_reset) return NDIS_STATUS_SUCCESS;
  *addressing_reset = true;
  if (!adapter.radio_enabled()) return NDIS_STATUS_SUCCESS;
  // With the radio on the reset stays pending. The countdown goes 3 to 2 to 1 to 0 over three
  // ticks, and the third tick calls NdisMResetComplete.
  adapter.reset_countdown = kResetTicks;
  return NDIS_STATUS_PENDING;
}

void one_second_tick(AdapterContext& adapter) {
  LinkWatch& w = adapter.watch;
  if (w.silence_counter > kSilentSeconds) adapter.link_state = link::kSilent;
  else if (w.silence_counter != 0) ++w.silence_counter;

  // From 1, the counter reaches 5 on the fourth tick, which exceeds kScanGiveUp and clears the
  // pending scan.
  if (w.scan_pending != 0 && ++w.scan_pending > kScanGiveUp) w.scan_pending = 0;

  // Every tenth tick, for a driver-managed IBSS with port type 4, all peers age by one period. A
  // connected link with no peer seen in that period is reported as lost.
  if (adapter.ibss_in_driver && adapter.port_type == 4 && ++w.ibss_ten_seconds >= kIbssPeriod) {
    for (auto& peer : w.peers) ++peer.age;
    if (!w.ibss_seen && adapter.link_state == link::kConnected) {
      adapter.link_state = link::kStartedOrOutOfRange;
      report_disconnect(adapter);
    }
    w.ibss_seen = 0;
    w.ibss_ten_seconds = 0;
  }

  // -1 means idle. A delay armed at n reports after n ticks, and one armed at 0 reports on the
  // next tick.
  if (w.disconnect_delay > 0) --w.disconnect_delay;
  if (w.disconnect_delay == 0) {
    w.disconnect_delay = -1;
    report_disconnect(adapter);
  }
  if (w.connect_delay > 0) --w.connect_delay;
  if (w.connect_delay == 0) {
    w.connect_delay = -1;
    report_connect(adapter);
  }
  if (adapter.reset_countdown > 0) --adapter.reset_countdown;
  if (adapter.reset_countdown == 0) {
    adapter.reset_countdown = -1;
    NdisMResetComplete(adapter.ndis_handle, NDIS_STATUS_SUCCESS, true);
  }
}

// The NDIS timer callback, with the adapter context as its second argument.
void one_second_timer(void*, void* adapter_context, void*, void*) {
  one_second_tick(*static_cast<AdapterContext*>(adapter_context));
}

}  // namespace core
