#pragma once
// Whether this package or the operating system's wireless configuration
// service controls the adapter: the service takes it over only when it runs,
// the adapter's driver is an NDIS 5.1 one that reports a direct-sequence
// network, and the service's own settings for the device say so
// ("ControlFlags" bit 0x8000).

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "client/applet/device_access.h"
#include "client/common/registry_helpers.h"

namespace tray {

inline constexpr const char* kWirelessService = "WZCSVC";
inline constexpr const char* kServiceInterfacesKey = "SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\";
inline constexpr std::uint32_t kServiceControlsDevice = 0x8000;

// The service control manager's answer: the service's current state, or
// nothing when it is not installed.
using ServiceState = std::function<std::optional<std::uint32_t>(std::string_view service)>;

// True when this package manages the adapter (also when no adapter is there).
bool managed_here(applet::DeviceAccess& device, client::RegistryHelpers& registry, const ServiceState& state);

}  // namespace tray
