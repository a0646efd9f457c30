#include "drivers/core/event_handler.h"

#include "drivers/core/information_events.h"
#include "drivers/core/receive_path.h"
#include "drivers/core/transmit_path.h"

namespace core {

namespace {

constexpr std::uint16_t kEventBits = 0x1FFF;

// One event at a time, receive first; false when none is pending or the
// adapter died.
bool serve_one_event(AdapterContext& adapter) {
  MacController& mac = *adapter.controller;
  const auto events = static_cast<std::uint16_t>(mac.event_status() & kEventBits);
  if (events & ev::kDeadAdapter) {
    mac.set_device_gone(true);
    return false;
  }
  if (events & ev::kReceive) {
    receive_frame(adapter);
    mac.acknowledge_events(ev::kReceive);
  } else if (events & ev::kAllocation) {
    reclaim_transmit_buffers(adapter, mac.allocation_buffer_id());
    mac.acknowledge_events(ev::kAllocation);
  } else if (events & ev::kInformation) {
    take_information_event(adapter);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void handle_events(AdapterContext& adapter) {
  adapter.watch.silence_counter = 0;
  if (!adapter.controller) return;
  MacController& mac = *adapter.controller;
  if (adapter.quiesced || !adapter.radio_enabled()) {
    mac.acknowledge_events(ev::kAll);
    return;
  }
  while (!adapter.device_gone() && serve_one_event(adapter)) mac.stall(kPollStepMicros);

  if (adapter.receive.complete_due) {
    adapter.receive.complete_due = false;
    NdisMEthIndicateReceiveComplete(adapter.ndis_handle);
  }
  while (transmit_step(adapter)) {
  }
  if (adapter.send_resources_wanted) {
    adapter.send_resources_wanted = 0;
    NdisMSendResourcesAvailable(adapter.ndis_handle);
  }
}

}  // namespace core
