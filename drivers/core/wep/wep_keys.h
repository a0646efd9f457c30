#pragma once
// Where the four WEP keys come from: hexadecimal key text (DefaultKeys), or a
// pass phrase (EsarHpsSap), either of which may be stored as a key blob. The
// generators are shared with the configuration applet, which must show the
// very keys the driver will use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "drivers/core/wep/key_blob.h"
#include "drivers/core/wep/wep_key_slots.h"

namespace core {

using WepKey = std::array<std::uint8_t, wep_max_key_length>;

struct DerivedWepKeys {
  std::array<WepKey, wep_key_count> keys{};  // first key-length bytes of each are used
  // Set when the derivation picks the default key as well (pass phrases do).
  std::optional<std::uint8_t> default_key_index;
};

// Two characters per byte; 0-9, A-F and a-f count, any other character is
// taken as 0 and an odd last character is ignored.
std::vector<std::uint8_t> decode_hex_key_text(std::string_view text);

// Key i is bytes i*key_length .. (i+1)*key_length-1; missing bytes are 0.
DerivedWepKeys keys_from_key_bytes(std::span<const std::uint8_t> bytes, std::size_t key_length);

// Both generators: 5-byte keys from the linear congruential sequence seeded
// with the folded phrase; 13-byte keys from MD5 of the phrase repeated to 64
// bytes. The phrase ends at its first zero byte.
DerivedWepKeys keys_from_pass_phrase(std::span<const std::uint8_t> phrase, std::size_t key_length);

struct WepKeySources {
  std::string_view pass_phrase;  // EsarHpsSap
  std::string_view key_text;     // DefaultKeys
  std::size_t key_length = 5;
  KeyBlobKeying keying;  // the adapter's permanent address and serial
};

// The keys an adapter starts with: the pass phrase when it is at least two
// characters long, else the key text; either is deciphered first when it is
// a key blob.
DerivedWepKeys derive_wep_keys(const WepKeySources& sources);

}  // namespace core
