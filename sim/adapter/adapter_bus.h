#pragma once
// The two buses a simulated adapter sits on, each with its own driver.

#include <optional>
#include <string_view>

namespace sim {

enum class AdapterBus { PcCard, Usb };

// "pccard" or "usb", as the programs' --bus option names them.
inline std::optional<AdapterBus> adapter_bus_named(std::string_view name) {
  if (name == "pccard") return AdapterBus::PcCard;
  if (name == "usb") return AdapterBus::Usb;
  return std::nullopt;
}

// The bus's driver: "KORALNDS" or "KORALUSB".
inline std::string_view driver_name(AdapterBus bus) { return bus == AdapterBus::Usb ? "KORALUSB" : "KORALNDS"; }

// What the adapter is called where it is installed, and what its driver
// calls it (the VendorDesc keyword) unless told otherwise.
inline const char* adapter_description(AdapterBus bus) {
  return bus == AdapterBus::Usb ? "Corvane Quillon Wireless LAN USB Adapter" : "Corvane Quillon Wireless LAN PC Card";
}

}  // namespace sim
