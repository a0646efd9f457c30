#include "drivers/core/wep/wep_key_loading.h"

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/mac_defs.h"

namespace core {

bool load_wep_keys(ControllerPort& mac, WepKeyState keys, const WepKeySources& sources, const WepOptions& options) {
  if (keys.keys_made == 0) {
    const DerivedWepKeys derived = derive_wep_keys(sources);
    for (std::size_t i = 0; i < wep_key_count; ++i) keys.slots.store(i, derived.keys[i]);
    if (derived.default_key_index) keys.default_key_index = *derived.default_key_index;
    keys.keys_made = 1;
  }

  if (!mac.put_word(rid::kDefaultKeyIndex, keys.default_key_index & 3)) return false;
  for (std::size_t i = 0; i < wep_key_count; ++i) {
    if (!mac.put_record(bytes_record(rid::wep_key(static_cast<int>(i)), keys.slots.key(i, sources.key_length))))
      return false;
    keys.slots.mark_installed(i);
  }
  return mac.put_word(rid::kWepFlags, wep_flags_word(options));
}

}  // namespace core
