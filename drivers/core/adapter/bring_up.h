#pragma once
// Bringing the controller to a running state (at start, at every reset and
// when power returns), the reset handler built on it, and the one-second
// tick that watches a running adapter.

#include "drivers/core/adapter/adapter_context.h"

namespace core {

// True when the adapter runs: port started, interrupts enabled and the
// one-second timer armed. With the radio disabled the adapter is left
// disabled and this reports false.
bool hardware_bring_up(AdapterContext& adapter);

// The reset handler. `addressing_reset` is the caller's flag; internal resets
// (requests that re-run the bring-up) pass none and never pend. A reset from
// the system with the radio on pends and completes three ticks later.
NDIS_STATUS reset_adapter(AdapterContext& adapter, bool* addressing_reset);

// Cancels the one-second timer when it is armed.
void stop_timer(AdapterContext& adapter);
// Arms the one-second timer when it is not armed.
void start_timer(AdapterContext& adapter);
// The software state every bring-up starts from (link, media delays,
// counters, transmit lists), also taken when power leaves the adapter.
void reset_software_state(AdapterContext& adapter);

// The periodic one-second work, in its fixed order.
void one_second_tick(AdapterContext& adapter);
// The timer function registered for the tick.
void one_second_timer(void* system_specific1, void* adapter_context, void* system_specific2,
                      void* system_specific3);

}  // namespace core
