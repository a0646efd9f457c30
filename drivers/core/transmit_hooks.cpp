#include "drivers/core/transmit_hooks.h"

#include <algorithm>

namespace core {

void reclaim_transmit_buffers(AdapterContext& adapter, std::uint16_t last_freed) {
  auto& busy = adapter.busy_buffers;
  const auto it = std::find(busy.begin(), busy.end(), last_freed);
  if (it == busy.end()) return;
  adapter.free_buffers.insert(adapter.free_buffers.end(), busy.begin(), it + 1);
  busy.erase(busy.begin(), it + 1);
}

// Until frames are built into firmware buffers, queued packets stay queued.
bool transmit_step(AdapterContext&) { return false; }

}  // namespace core
