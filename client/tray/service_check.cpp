/*
 * Decides whether the operating system's wireless service or this package manages the adapter. It
 * weighs the service's state, two driver requests made on one opening, and a registry flag kept
 * under the adapter's name.
 */
#include "client/tray/service_check.h"

#include <array>

#include "drivers/usb/usb_oids.h"
#include "platform/system/service_status.h"

namespace tray {

bool managed_here(applet::DeviceAccess& device, client::RegistryHelpers& registry, const ServiceState& state) {
  const auto service = state(kWirelessService);
  const bool service_runs = service && *service == platform::SERVICE_RUNNING;

  std::string name, description, parameters;
  // No adapter, or one that cannot be opened, leaves the adapter to this package.
  if (!device.find_first_match_ex(name, description, parameters)) return true;
  std::uint32_t cookie = 0;
  const int handle = device.open(name, cookie);
  if (handle == -1) return true;
  // A request the driver fails leaves its buffer as preset: no network
  // type, no version, so the adapter does not qualify.
  std::array<std::uint8_t, 4> type{};
  std::array<std::uint8_t, 2> version{};
  device.ioctl(handle, OID_802_11_NETWORK_TYPE_IN_USE, type);
  device.ioctl(handle, OID_GEN_DRIVER_VERSION, version);
  device.close(name, cookie, handle);
  // The version bytes are little-endian: {0x01, 0x05} gives 0x0501.
  const bool qualifies = applet::get_u32(type) == 1 && (version[0] | version[1] << 8) == 0x0501;

  std::uint32_t flags = 0;
  const bool read = registry.read_dword(platform::RegRoot::LocalMachine, kServiceInterfacesKey + name, "ControlFlags",
                                        flags);
  // Only all four conditions together hand the adapter to the service.
  return !(read && (flags & kServiceControlsDevice) && qualifies && service_runs);
}

}  // namespace tray
