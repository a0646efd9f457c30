#pragma once
// Key loading at every bring-up of a WEP-capable adapter: the keys are
// derived from the keywords the first time only (later bring-ups, and keys a
// utility set meanwhile, keep what the slots hold), then the default key
// index, the four keys and the WEP flags are written to the controller.

#include <cstddef>
#include <cstdint>

#include "drivers/core/hw/controller_port.h"
#include "drivers/core/wep/wep_flags.h"
#include "drivers/core/wep/wep_key_slots.h"
#include "drivers/core/wep/wep_keys.h"

namespace core {

// The adapter's key state that key loading reads and updates.
struct WepKeyState {
  WepKeySlots& slots;
  std::uint8_t& default_key_index;  // 0-3
  std::uint8_t& keys_made;          // non-zero once the keys were derived
};

// False when a record could not be written; the caller then treats the
// adapter as not WEP capable. Keys already written stay installed.
bool load_wep_keys(ControllerPort& mac, WepKeyState keys, const WepKeySources& sources, const WepOptions& options);

}  // namespace core
