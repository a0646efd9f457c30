#pragma once
// What a user of the adapter wants to see of it, as text.

#include <string>
#include <vector>

#include "drivers/core/adapter/adapter_context.h"
#include "platform/ndis/ndis_host.h"

namespace koralhost {

std::string format_address(const core::MacAddress& address);
// "1.7.3 build 2 (0x02010703)": major, minor and patch from record 0xFD20,
// the build from 0xFFFE.
std::string format_firmware_version(std::uint32_t version);
std::string link_state_name(std::uint16_t state);

// The adapter's identity and state, one "name  value" line each.
std::string describe_adapter(const core::AdapterContext& adapter);
// Every error-log entry with its code and values; "none" when there is none.
std::string describe_error_log(const std::vector<platform::ErrorLogEntry>& log);

}  // namespace koralhost
