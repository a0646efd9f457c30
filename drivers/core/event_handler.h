#pragma once
// The deferred interrupt work: the events the adapter raised, served one at
// a time with the adapter's interrupt masked, then what the events left to
// do: the receive complete, queued sends, and the stack told that it may
// send again.

#include "drivers/core/adapter_context.h"

namespace core {

void handle_events(AdapterContext& adapter);

}  // namespace core
