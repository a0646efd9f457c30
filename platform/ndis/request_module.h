#pragma once
// The request module a Windows 9x system loads on a driver's behalf through
// its dynamic device loader. It lies outside the drivers: a host offers one
// (tests offer a fake) or none, and the driver then does without.

#include <cstdint>
#include <string_view>

#include "platform/ndis/ndis.h"

namespace platform {

class RequestModule {
 public:
  virtual ~RequestModule() = default;
  virtual std::uint32_t version() = 0;
  // Returns the registration handle, 0 when the module refuses.
  virtual std::uint32_t register_adapter(void* adapter_context, std::string_view instance_name,
                                         std::string_view vendor_description,
                                         MiniportQueryInformationHandler query) = 0;
  // Told of a notification before the miniport's own entry; 0 lets the
  // miniport's entry run as well.
  virtual std::uint32_t notify(std::uint32_t registration, NDIS_HANDLE miniport_adapter_handle, void* argument) = 0;
  virtual void deregister(std::uint32_t registration) = 0;
};

}  // namespace platform

// The dynamic device loader: the module of that name, or nullptr when the
// system has none to offer.
platform::RequestModule* VxdLoadDevice(std::string_view module_name);
