#pragma once
// The WEP half of a profile: mode, four default keys (hexadecimal text in
// memory), the pass phrase they may come from, and the default key index;
// how they are kept in the registry (scrambled, keyed to the adapter) and
// the sequence of private requests that hands them to the running driver.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/applet/device_access.h"
#include "client/common/registry_helpers.h"
#include "drivers/core/wep/key_blob.h"

namespace applet {

inline constexpr std::size_t kMaxPassPhrase = 127;
inline constexpr std::size_t kProfileIdChars = 128;
// The longest material value we write: the longest pass phrase as a blob.
inline constexpr std::size_t kMaxMaterialChars = core::key_blob_chars(kMaxPassPhrase);

// Mode choice 0 off, 1 40-bit keys, 2 128-bit keys, stored as "WepReq" 0, 2, 6.
std::uint8_t wep_req_value(int mode);
// nullopt for a value that is not in the table.
std::optional<int> wep_mode(long wep_req);
std::size_t key_length_of_mode(int mode);  // 0, 5, 13

struct WepSettings {
  int mode = 0;
  int default_key = 0;                // 0..3
  std::string pass_phrase;            // empty: the keys were typed
  std::array<std::string, 4> keys{};  // hexadecimal text, upper case; empty: no key

  std::size_t key_length() const { return key_length_of_mode(mode); }
  bool operator==(const WepSettings&) const = default;
};

// The four keys made from a pass phrase as the driver makes them (upper-case
// hexadecimal), and the default key the phrase picks. An empty phrase keeps
// the keys, emptying those of the wrong length.
void generate_keys(WepSettings& settings);

// Hexadecimal text of key bytes, upper case.
std::string hex_text(std::span<const std::uint8_t> bytes);

// What the adapter's blobs are keyed with: its permanent address and
// serial, asked from the driver; nullopt when the adapter cannot be asked.
std::optional<core::KeyBlobKeying> query_blob_keying(DeviceAccess& device, std::string_view wanted_description);

class WepStore {
 public:
  explicit WepStore(client::RegistryHelpers& registry) : registry_(registry) {}

  // Reads "WepReq", the key material and "DefaultKeyId" from `key`.
  // Missing values keep what `settings` holds. Stored material that fails
  // its check (saved for another adapter, damaged or cut short) or is no
  // key text at all gives no keys: false, with the keys and the pass phrase
  // empty and the other values loaded.
  bool load(std::string_view key, WepSettings& settings, const core::KeyBlobKeying* keying);
  // Writes "WepReq", "DefaultKeys", "EsarHpsSap", "ProfileID" and
  // "DefaultKeyId" in one transaction. Without keying the material is
  // scrambled with the anonymous keying.
  bool write(std::string_view key, const WepSettings& settings, const core::KeyBlobKeying* keying);

 private:
  client::RegistryHelpers& registry_;
};

enum WepApplyStep : int {
  kStepWepMode = 20,
  kStepDefaultKeyId = 21,
  kStepPrivacyInvoked = 22,
  kStepWepReset = 23,
};

// WEP mode first (a failure there ends it), then the default key, the keys
// (results ignored), privacy and the reset, all sent whatever fails; the
// last failing step is reported.
ApplyResult apply_wep_settings(DeviceExchange& exchange, const WepSettings& settings);

}  // namespace applet
