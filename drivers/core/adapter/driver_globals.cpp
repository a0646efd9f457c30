/*
 * Keeps the driver's singly linked adapter list, which owns its nodes through unique_ptr, and
 * picks the 802.3 medium.
 */
#include "drivers/core/adapter/driver_globals.h"

namespace core {

void link_adapter(DriverGlobals& globals, std::unique_ptr<AdapterContext> adapter) {
  adapter->next = std::move(globals.adapters);
  adapter->linked = 1;
  globals.adapters = std::move(adapter);
  ++globals.adapter_count;
}

std::unique_ptr<AdapterContext> unlink_adapter(DriverGlobals& globals, AdapterContext* adapter) {
  // Walks a pointer to each owning link, so removing the head works the same way as removing an
  // inner node. When no node matches, the count is not changed.
  for (std::unique_ptr<AdapterContext>* at = &globals.adapters; *at; at = &(*at)->next) {
    if (at->get() != adapter) continue;
    std::unique_ptr<AdapterContext> taken = std::move(*at);
    *at = std::move(taken->next);
    taken->linked = 0;
    --globals.adapter_count;
    return taken;
  }
  return nullptr;
}

// Returns the index of the first 802.3 entry; selected is left untouched when none is found.
bool select_802_3_medium(const NDIS_MEDIUM* media, unsigned count, unsigned* selected) {
  for (unsigned i = 0; i < count; ++i) {
    if (media[i] == NdisMedium802_3) {
      *selected = i;
      return true;
    }
  }
  return false;
}

}  // namespace core
