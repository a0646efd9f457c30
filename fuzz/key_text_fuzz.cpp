// Key material as the registry holds it: key blobs, key text in hexadecimal
// and pass phrases. A blob made from what came out opens to the same bytes.

#include "drivers/core/wep/key_blob.h"
#include "drivers/core/wep/wep_keys.h"
#include "fuzz/fuzz_input.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  core::KeyBlobKeying keying;
  const auto address = in.bytes(6);
  std::copy(address.begin(), address.end(), keying.address.begin());
  const std::size_t key_length = (in.u8() & 1) ? 13 : 5;
  const auto phrase = in.piece(512);
  const auto text = in.text(in.remaining());

  if (const auto material = core::decipher_key_blob(text, keying)) {
    const auto blob = core::encipher_key_blob(*material, core::KeyBlobKind::adapter, keying);
    require(core::is_key_blob(blob), "a made blob is a blob");
    require(core::decipher_key_blob(blob, keying) == material, "a made blob opens to its material");
  }
  (void)core::decode_hex_key_text(text);
  core::WepKeySources sources;
  sources.pass_phrase = std::string_view(reinterpret_cast<const char*>(phrase.data()), phrase.size());
  sources.key_text = text;
  sources.key_length = key_length;
  sources.keying = keying;
  (void)core::derive_wep_keys(sources);
  return 0;
}
