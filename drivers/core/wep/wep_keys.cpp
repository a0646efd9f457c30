#include "drivers/core/wep/wep_keys.h"

#include <algorithm>
#include <cassert>

#include "drivers/core/wep/md5.h"
#include "platform/bytes/byte_order.h"

namespace core {
namespace {

std::uint8_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return 0;
}

std::size_t usable_length(std::size_t key_length) {
  assert(key_length == 5 || key_length == 13);
  return std::min(key_length, wep_max_key_length);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A blob that does not open is taken as plain text: a pass phrase typed
// straight into the registry may well begin with 'l' or 'm'.
std::vector<std::uint8_t> open_source(std::string_view text, const KeyBlobKeying& keying) {
  if (auto material = decipher_key_blob(text, keying)) return std::move(*material);
  const auto bytes = as_bytes(text);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::vector<std::uint8_t> decode_hex_key_text(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t k = 0; k < bytes.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(hex_value(text[2 * k]) << 4 | hex_value(text[2 * k + 1]));
  return bytes;
}

DerivedWepKeys keys_from_key_bytes(std::span<const std::uint8_t> bytes, std::size_t key_length) {
  const std::size_t n = usable_length(key_length);
  DerivedWepKeys out;
  for (std::size_t i = 0; i < wep_key_count; ++i) {
    const std::size_t from = std::min(i * n, bytes.size());
    const std::size_t to = std::min((i + 1) * n, bytes.size());
    std::copy(bytes.begin() + from, bytes.begin() + to, out.keys[i].begin());
  }
  return out;
}

DerivedWepKeys keys_from_pass_phrase(std::span<const std::uint8_t> phrase, std::size_t key_length) {
  phrase = phrase.first(std::find(phrase.begin(), phrase.end(), 0) - phrase.begin());
  const std::size_t n = usable_length(key_length);
  DerivedWepKeys out;

  if (n == wep_max_key_length) {
    // An empty phrase would leave nothing to repeat; it stretches to zeros.
    std::array<std::uint8_t, 64> stretched{};
    if (!phrase.empty())
      for (std::size_t j = 0; j < stretched.size(); ++j) stretched[j] = phrase[j % phrase.size()];
    const Md5Digest digest = md5(stretched);
    for (auto& key : out.keys) std::copy_n(digest.begin(), n, key.begin());
    out.default_key_index = 0;
    return out;
  }

  std::array<std::uint8_t, 4> folded{};
  for (std::size_t j = 0; j < phrase.size(); ++j) folded[j % 4] ^= phrase[j];
  std::uint32_t seed = platform::get_le32(folded, 0);
  for (auto& key : out.keys) {
    for (std::size_t b = 0; b < n; ++b) {
      seed = seed * 214013u + 2531011u;
      key[b] = static_cast<std::uint8_t>(seed >> 16);
    }
  }
  out.default_key_index = static_cast<std::uint8_t>(phrase.empty() ? 0 : phrase[0] & 3);
  return out;
}

DerivedWepKeys derive_wep_keys(const WepKeySources& sources) {
  if (sources.pass_phrase.size() >= 2)
    return keys_from_pass_phrase(open_source(sources.pass_phrase, sources.keying), sources.key_length);
  if (is_key_blob(sources.key_text)) {
    if (auto material = decipher_key_blob(sources.key_text, sources.keying))
      return keys_from_key_bytes(*material, sources.key_length);
  }
  return keys_from_key_bytes(decode_hex_key_text(sources.key_text), sources.key_length);
}

}  // namespace core
