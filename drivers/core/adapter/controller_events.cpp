/*
 * Connects controller events handed in by a transport to the core's receive, information and
 * transmit paths. Each batch opens with events_wanted, which also clears the watch's silence
 * counter. Frames are then delivered one by one, and the batch closes with events_served.
 */
#include "drivers/core/adapter/controller_events.h"

#include "drivers/core/link/information_events.h"
#include "drivers/core/receive/receive_path.h"
#include "drivers/core/transmit/transmit_path.h"

namespace core {

bool events_wanted(AdapterContext& adapter) {
  // The counter is cleared on every batch, including batches that are refused below.
  adapter.watch.silence_counter = 0;
  return adapter.controller && !adapter.quiesced && adapter.radio_enabled();
}

void frame_received(AdapterContext& adapter, std::span<const std::uint8_t> frame) { receive_frame(adapter, frame); }

void information_received(AdapterContext& adapter, std::span<const std::uint8_t> frame) {
  take_information_frame(adapter, frame);
}

void transmit_completed(AdapterContext& adapter) {
  // Repeats transmit_step until it reports that nothing more can be sent.
  while (transmit_step(adapter)) {
  }
  if (adapter.send_resources_wanted) {
    adapter.send_resources_wanted = 0;
    NdisMSendResourcesAvailable(adapter.ndis_handle);
  }
}

void events_served(AdapterContext& adapter) {
  // A single receive-complete indication covers every frame indicated in the batch, and the flag
  // is cleared before the call.
  if (adapter.receive.complete_due) {
    adapter.receive.complete_due = false;
    NdisMEthIndicateReceiveComplete(adapter.ndis_handle);
  }
  transmit_completed(adapter);
}

}  // namespace core
