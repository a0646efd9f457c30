/*
 * Lets a loadable request module see two of NDIS's per-adapter notification entries before the
 * driver does. register_with_request_module loads the module, checks its version, claims a free
 * helper slot and registers the adapter under its short instance name. It then saves the miniport
 * block's two notify entries in that slot and puts interposed stubs in their place. Each stub
 * finds the slot by adapter handle through channel_globals and offers the call to the module
 * first. deregister_from_request_module puts the saved entries back before it releases the
 * registration and clears the slot.
 */
#include "drivers/core/requests/request_channel.h"

namespace core {

namespace {

// The entries NDIS calls are plain functions; they find their registration
// through the driver's globals, of which a driver has one.
DriverGlobals* channel_globals = nullptr;

// Linear search by adapter handle. A slot whose registration is 0 counts as free and never
// matches, even if it still holds an old handle.
HelperSlot* slot_for(DriverGlobals& globals, NDIS_HANDLE adapter) {
  for (auto& slot : globals.helper_slots) {
    if (slot.adapter == adapter && slot.registration != 0) return &slot;
  }
  return nullptr;
}

// Entry is the index of the saved notify entry to forward to. Each instantiation is a separate
// plain function, so NDIS gets one distinct address per entry.
template <int Entry>
NDIS_STATUS interposed(NDIS_HANDLE adapter, void* argument) {
  HelperSlot* slot = channel_globals ? slot_for(*channel_globals, adapter) : nullptr;
  if (!slot) return NDIS_STATUS_FAILURE;
  // A nonzero result from the module means it has handled the notification, and the driver's own
  // entry is skipped.
  if (slot->module->notify(slot->registration, adapter, argument) != 0) return NDIS_STATUS_SUCCESS;
  const NdisNotifyEntry saved = slot->saved[Entry];
  return saved ? saved(adapter, argument) : NDIS_STATUS_SUCCESS;
}

constexpr NdisNotifyEntry kInterposed[2] = {interposed<0>, interposed<1>};

}  // namespace

// For example, "\DEVICE\ABCD1234" gives "ABCD", and a backslash name of eight characters or fewer
// gives an empty string.
std::string instance_name(std::string_view ndis_name) {
  if (!ndis_name.empty() && ndis_name.front() == '\\') {
    return ndis_name.size() > 8 ? std::string(ndis_name.substr(8, 4)) : std::string();
  }
  return std::string(ndis_name);
}

void register_with_request_module(DriverGlobals& globals, AdapterContext& adapter,
                                  MiniportQueryInformationHandler query) {
  // Cleared first, so every early return leaves the adapter marked as unregistered.
  adapter.helper_registration = 0;
  platform::RequestModule* module = VxdLoadDevice(kRequestModuleName);
  if (!module || module->version() != kRequestModuleVersion) return;

  HelperSlot* free_slot = nullptr;
  for (auto& slot : globals.helper_slots) {
    if (slot.registration == 0) {
      free_slot = &slot;
      break;
    }
  }
  if (!free_slot) return;

  NdisMiniportBlock* block = NdisMiniportBlockOf(adapter.ndis_handle);
  const std::uint32_t registration =
      module->register_adapter(&adapter, instance_name(block->name), adapter.vendor_desc, query);
  if (registration == 0) return;

  // The globals pointer is set and the slot filled before the stubs are installed, so a stub
  // called right away can find its slot. The old entries are read into the slot before they are
  // overwritten.
  channel_globals = &globals;
  *free_slot = HelperSlot{adapter.ndis_handle, registration, {block->notify[0], block->notify[1]}, module};
  block->notify[0] = kInterposed[0];
  block->notify[1] = kInterposed[1];
  adapter.helper_registration = registration;
}

void deregister_from_request_module(DriverGlobals& globals, AdapterContext& adapter) {
  if (adapter.helper_registration == 0) return;
  HelperSlot* slot = slot_for(globals, adapter.ndis_handle);
  if (slot) {
    NdisMiniportBlock* block = NdisMiniportBlockOf(adapter.ndis_handle);
    block->notify[0] = slot->saved[0];
    block->notify[1] = slot->saved[1];
    slot->module->deregister(slot->registration);
    *slot = HelperSlot{};
  }
  // Cleared even when no slot was found for the handle.
  adapter.helper_registration = 0;
}

}  // namespace core
