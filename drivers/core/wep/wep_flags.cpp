#include "drivers/core/wep/wep_flags.h"

namespace core {

std::uint16_t wep_flags_word(const WepOptions& o) {
  std::uint16_t flags = 0;
  if (o.wep_req != 0) flags |= 0x0001;
  if (o.exclude_unencrypted != 0 && o.decrypt_in_driver == 0) flags |= 0x0002;
  if (o.encrypt_in_driver != 0) flags |= 0x0010;
  if (o.decrypt_in_driver != 0) flags |= 0x0080;
  flags |= o.wep_factor & 0x0060;
  return flags;
}

}  // namespace core
