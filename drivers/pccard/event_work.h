#pragma once
// The deferred interrupt work of the PC Card: the events the controller
// raised, read out of its registers and buffers one at a time with the
// interrupt masked and handed to the MAC core as data, then what the events
// left to do.

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/pccard/register_layer.h"

namespace pccard {

// The PC Card driver's port is always its register layer.
inline RegisterLayer& registers(core::AdapterContext& adapter) {
  return static_cast<RegisterLayer&>(*adapter.controller);
}

void handle_events(core::AdapterContext& adapter);

}  // namespace pccard
