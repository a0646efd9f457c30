#pragma once
// The private-request channel of Windows 9x: the product's request module
// calls the driver's query handler directly, and is told of two of NDIS's
// per-adapter notifications before the driver's own entries run. Only used
// when RunningWin9X is set and the system can load the module.

#include <string>
#include <string_view>

#include "drivers/core/adapter/driver_globals.h"

namespace core {

inline constexpr std::string_view kRequestModuleName = "KORALIOC.vxd";
inline constexpr std::uint32_t kRequestModuleVersion = 0x200;

// The four-character name the module knows the adapter by: NDIS's name for
// it is "\DEVICE\xxxx..." (the four characters after the first eight), or
// is taken as it is.
std::string instance_name(std::string_view ndis_name);

// Registers the adapter with the module when there is one of the right
// version; the adapter's helper_registration is 0 when it is not registered.
void register_with_request_module(DriverGlobals& globals, AdapterContext& adapter,
                                  MiniportQueryInformationHandler query);
// Gives NDIS its own entries back and deregisters; nothing when not registered.
void deregister_from_request_module(DriverGlobals& globals, AdapterContext& adapter);

}  // namespace core
