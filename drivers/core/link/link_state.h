#pragma once
// The link-state machine: the firmware's link status frames become the link
// state and media connect and disconnect indications. A loss while the
// firmware is still searching waits five seconds before it is reported, so a
// link that comes straight back costs the stack nothing; a link that returns
// after a reported loss is reported a second later.

#include <cstdint>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/core/hw/mac_defs.h"

namespace core {

inline constexpr std::int32_t kDisconnectDelaySeconds = 5;
inline constexpr std::int32_t kConnectDelaySeconds = 1;

// Sets the link state from the firmware's records; true when connected.
bool evaluate_link(AdapterContext& adapter);

// A link status frame with `code`.
void take_link_status(AdapterContext& adapter, std::uint16_t code);

}  // namespace core
