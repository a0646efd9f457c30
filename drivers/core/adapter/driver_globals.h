#pragma once
// The one driver-wide record: the wrapper handle, the list of adapters
// (newest first), the NDIS version the driver registered with, and the slots
// of the Windows 9x request-module registrations.

#include <array>
#include <cstdint>
#include <memory>

#include "drivers/core/adapter/adapter_context.h"
#include "platform/ndis/ndis.h"
#include "platform/ndis/request_module.h"

namespace core {

inline constexpr std::size_t kHelperSlots = 32;

struct HelperSlot {
  NDIS_HANDLE adapter = nullptr;
  std::uint32_t registration = 0;
  std::array<NdisNotifyEntry, 2> saved{};
  platform::RequestModule* module = nullptr;
};

struct DriverGlobals {
  NDIS_HANDLE wrapper = nullptr;
  std::unique_ptr<AdapterContext> adapters;
  std::uint32_t adapter_count = 0;
  std::uint16_t ndis_major = 0;
  std::uint16_t ndis_minor = 0;
  std::array<HelperSlot, kHelperSlots> helper_slots{};
};

// Puts the adapter at the head of the list.
void link_adapter(DriverGlobals& globals, std::unique_ptr<AdapterContext> adapter);
// Takes the adapter out of the list and hands it back; nullptr when it was
// not in the list.
std::unique_ptr<AdapterContext> unlink_adapter(DriverGlobals& globals, AdapterContext* adapter);

// Picks 802.3 from the media the host offers, as both drivers' Initialize
// must; false when it offers none.
bool select_802_3_medium(const NDIS_MEDIUM* media, unsigned count, unsigned* selected);

}  // namespace core
