#pragma once
// Media connect and disconnect as the network stack sees them: the
// disconnect-reported flag says which of the two it last heard.

#include "drivers/core/adapter/adapter_context.h"

namespace core {

// Indicates NDIS_STATUS_MEDIA_DISCONNECT unless it was already reported.
void report_disconnect(AdapterContext& adapter);
// Indicates NDIS_STATUS_MEDIA_CONNECT when a disconnect was reported.
void report_connect(AdapterContext& adapter);

}  // namespace core
