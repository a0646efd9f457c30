/*
 * Applies WEP to frame bodies for the simulated radios. open picks the key named by the body's key
 * id and decrypts a copy. seal advances the caller's IV counter and encrypts under it. Both share
 * the one schedule cache.
 */
#include "sim/mac/frame_cipher.h"

#include "drivers/core/wep/wep_cipher.h"

namespace sim {

std::optional<std::vector<std::uint8_t>> FrameCipher::open(const WepKeyList& keys, std::span<const std::uint8_t> body) {
  if (body.size() < core::wep_overhead_bytes) return std::nullopt;
  // The top two bits of the key id byte give 0 to 3, an index into the four-key list. Only that
  // key is installed, in a fresh slot set.
  const std::size_t index = body[3] >> 6;
  const std::vector<std::uint8_t>& key = keys[index];
  if (key.empty()) return std::nullopt;
  core::WepKeySlots slots;
  slots.install(index, key);
  // Opened in place, then the IV header moved off the front: one buffer.
  std::vector<std::uint8_t> plain(body.begin(), body.end());
  const auto result = core::wep_decrypt(cache_, slots, key.size(), plain);
  if (result.status != core::WepDecryptStatus::ok) return std::nullopt;
  plain.erase(plain.begin(), plain.begin() + core::wep_iv_header_bytes);
  // Trimming to the reported plaintext size drops the trailing check value.
  plain.resize(result.plaintext_bytes);
  return plain;
}

std::vector<std::uint8_t> FrameCipher::seal(const std::vector<std::uint8_t>& key, std::uint8_t key_index,
                                            std::uint32_t& iv, std::span<const std::uint8_t> plaintext) {
  // The counter advances before use, and its low 24 bits become the IV, high byte first: a counter
  // of 0x123455 seals with 12 34 56.
  ++iv;
  const std::array<std::uint8_t, 3> iv_bytes = {static_cast<std::uint8_t>(iv >> 16), static_cast<std::uint8_t>(iv >> 8),
                                                static_cast<std::uint8_t>(iv)};
  std::vector<std::uint8_t> out(plaintext.size() + core::wep_overhead_bytes);
  out.resize(core::wep_encrypt(cache_, iv_bytes, core::wep_key_id_byte(key_index), key, plaintext, out));
  return out;
}

}  // namespace sim
