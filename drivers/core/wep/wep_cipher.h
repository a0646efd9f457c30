#pragma once
// WEP encapsulation of one frame body: the 4-byte IV header (3 IV bytes and
// the key-id byte), the RC4-encrypted plaintext, and the encrypted ICV
// (CRC-32 of the plaintext, little-endian).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "drivers/core/wep/rc4_schedule_cache.h"
#include "drivers/core/wep/wep_key_slots.h"

namespace core {

inline constexpr std::size_t wep_iv_header_bytes = 4;
inline constexpr std::size_t wep_icv_bytes = 4;
inline constexpr std::size_t wep_overhead_bytes = wep_iv_header_bytes + wep_icv_bytes;

// The key-id byte carries the key index in its top two bits.
inline std::uint8_t wep_key_id_byte(std::uint8_t key_index) { return static_cast<std::uint8_t>((key_index & 3) << 6); }

// How the cipher computes the ICV: the fastest way the processor offers, or
// the tables beside the key stream (what runs where there is no carry-less
// multiply), named for tests and benchmarks that hold the two against each
// other.
enum class WepCrc { fastest, table };

// Writes the encrypted body to `out` and returns its length
// (plaintext.size() + wep_overhead_bytes), or 0 when `out` is too small.
// `out` must not overlap `plaintext`.
std::size_t wep_encrypt(Rc4ScheduleCache& cache, std::span<const std::uint8_t, 3> iv, std::uint8_t key_id_byte,
                        std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                        std::span<std::uint8_t> out, WepCrc crc = WepCrc::fastest);

enum class WepDecryptStatus { ok, too_short, key_not_installed, bad_icv };

struct WepDecryptResult {
  WepDecryptStatus status;
  std::size_t plaintext_bytes = 0;  // at body[wep_iv_header_bytes] when ok
};

// Decrypts a received body in place with the key its IV header names.
WepDecryptResult wep_decrypt(Rc4ScheduleCache& cache, const WepKeySlots& keys, std::size_t key_length,
                             std::span<std::uint8_t> body, WepCrc crc = WepCrc::fastest);

}  // namespace core
