#pragma once
// The last step of a bring-up: the firmware port started for the port type
// (infrastructure, firmware ad hoc, or the driver-managed IBSS that begins
// with a scan).

#include "drivers/core/adapter/adapter_context.h"

namespace core {

// True when every step succeeded. A failed step leaves the link down and is
// logged with the port type and the step's number.
bool start_port(AdapterContext& adapter);

}  // namespace core
