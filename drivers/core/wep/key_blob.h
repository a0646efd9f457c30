#pragma once
// Key blobs: how the configuration applet stores WEP key material (a pass
// phrase or the key bytes) in the registry so that it cannot simply be read
// off, and how the driver gets it back. The text is a marker letter followed
// by two symbols per byte from an alphabet of our own:
//   'l'  keyed with the adapter's permanent address and its 12-byte serial,
//        so the text only opens on the adapter it was written for;
//   'm'  keyed with zeros, for material saved without an adapter at hand.
// The enciphered bytes are the material followed by its CRC-32, so a blob
// opened with the wrong adapter's keying is recognised instead of yielding
// garbage keys.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct KeyBlobKeying {
  std::array<std::uint8_t, 6> address{};
  std::array<std::uint8_t, 12> serial{};
};

enum class KeyBlobKind : char { adapter = 'l', anonymous = 'm' };

// The length of the text a blob of `material_bytes` takes: the marker, then
// two symbols for each byte of the material and of its check value.
constexpr std::size_t key_blob_chars(std::size_t material_bytes) { return 1 + 2 * (material_bytes + 4); }

// True when the text starts with a blob marker (it may still fail to decipher).
bool is_key_blob(std::string_view text);

// `keying` is used for KeyBlobKind::adapter and ignored for anonymous blobs.
std::string encipher_key_blob(std::span<const std::uint8_t> material, KeyBlobKind kind,
                              const KeyBlobKeying& keying);

// The material, or nothing when the text is not a blob, is malformed, or its
// check value does not match (wrong adapter, damaged text).
std::optional<std::vector<std::uint8_t>> decipher_key_blob(std::string_view text, const KeyBlobKeying& keying);

}  // namespace core
