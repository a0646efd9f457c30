#pragma once
// The deferred interrupt work: the events the adapter raised, served one at
// a time with the adapter's interrupt masked.

#include "drivers/core/adapter_context.h"

namespace core {

void handle_events(AdapterContext& adapter);

}  // namespace core
