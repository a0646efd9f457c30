#include "drivers/core/event_handler.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::uint16_t kEventBits = 0x1FFF;

// The firmware frees transmit buffers in sending order; an allocation event
// names the last one it freed.
void reclaim_transmit_buffers(AdapterContext& adapter, std::uint16_t last_freed) {
  auto& busy = adapter.busy_buffers;
  const auto it = std::find(busy.begin(), busy.end(), last_freed);
  if (it == busy.end()) return;
  adapter.free_buffers.insert(adapter.free_buffers.end(), busy.begin(), it + 1);
  busy.erase(busy.begin(), it + 1);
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
  while (!adapter.device_gone()) {
    const auto events = static_cast<std::uint16_t>(mac.event_status() & kEventBits);
    if (events & ev::kDeadAdapter) {
      mac.set_device_gone(true);
      break;
    }
    // Received and information frames are only taken off the adapter for
    // now: reading them is the receive path's work.
    if (events & ev::kReceive) {
      mac.acknowledge_events(ev::kReceive);
    } else if (events & ev::kAllocation) {
      reclaim_transmit_buffers(adapter, mac.allocation_buffer_id());
      mac.acknowledge_events(ev::kAllocation);
    } else if (events & ev::kInformation) {
      mac.acknowledge_events(ev::kInformation);
    } else {
      break;
    }
    mac.stall(kPollStepMicros);
  }
}

}  // namespace core
