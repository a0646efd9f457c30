#pragma once
// The WEP options as the adapter keeps them, and the one-word WEP flags
// record that tells the firmware which WEP work it does itself.

#include <cstdint>

namespace core {

struct WepOptions {
  std::uint8_t wep_req = 0;              // WEP on when non-zero
  std::uint8_t exclude_unencrypted = 0;  // refuse frames that arrive unencrypted
  std::uint8_t encrypt_in_driver = 0;
  std::uint8_t decrypt_in_driver = 0;
  std::uint16_t wep_factor = 0;  // kept as (WEPFactor & 3) << 5, its place in the flags
};

// Bit 0 WEP on; bit 1 the firmware drops unencrypted frames (only when it
// decrypts: with decryption in the driver the driver does the dropping);
// bit 4 the driver encrypts; bit 7 the driver decrypts; bits 5-6 WEPFactor.
std::uint16_t wep_flags_word(const WepOptions& options);

}  // namespace core
