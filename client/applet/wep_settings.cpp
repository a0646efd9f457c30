/*
 * Translates WEP settings between the page's form, the registry and the running driver. Mode
 * numbers map to stored "WepReq" values and key lengths, and generate_keys derives keys from a
 * pass phrase. WepStore turns hexadecimal key text into blobs keyed with the adapter's address and
 * serial, as query_blob_keying returns them, or into anonymous blobs with a default-built keying,
 * and back again. apply_wep_settings sends the private requests through an open DeviceExchange in
 * a fixed order.
 */
#include "client/applet/wep_settings.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "client/applet/profile_store.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/wep/wep_keys.h"

namespace applet {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr std::uint32_t kMibWepDefaultKeyIndex = 0x01030101;
constexpr std::uint32_t kMibWepDefaultKeyValue = 0x01030102;
constexpr std::uint32_t kMibPrivacyInvoked = 0x01050101;
constexpr std::uint32_t kMibWepDefaultKeyId = 0x01050102;
constexpr std::size_t kKeyValueDataBytes = 16;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

core::KeyBlobKind kind_for(const core::KeyBlobKeying* keying) {
  // Adapter-kind blobs when the keying is known; otherwise anonymous blobs paired with the
  // default-built keying.
  return keying ? core::KeyBlobKind::adapter : core::KeyBlobKind::anonymous;
}

}  // namespace

// Any other mode, including out-of-range ones, stores 0.
std::uint8_t wep_req_value(int mode) { return mode == 1 ? 2 : mode == 2 ? 6 : 0; }

std::optional<int> wep_mode(long wep_req) {
  // Unknown stored values give nullopt, which load turns into off.
  if (wep_req == 0) return 0;
  if (wep_req == 2) return 1;
  if (wep_req == 6) return 2;
  return std::nullopt;
}

std::size_t key_length_of_mode(int mode) { return mode == 1 ? 5 : mode == 2 ? 13 : 0; }

std::string hex_text(std::span<const std::uint8_t> bytes) {
  // Each byte gives two upper-case digits, high nibble first: 0x5A gives "5A".
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

void generate_keys(WepSettings& s) {
  const std::size_t n = s.key_length();
  if (n == 0) return;
  // Without a phrase the keys were typed; keys that are not exactly 2n digits are emptied (26 for
  // mode 2).
  if (s.pass_phrase.empty()) {
    for (auto& key : s.keys)
      if (key.size() != 2 * n) key.clear();
    return;
  }
  const auto derived = core::keys_from_pass_phrase(bytes_of(s.pass_phrase), n);
  // Each derived key is cut to its first n bytes; the default key is 0 when the phrase picks none.
  for (std::size_t i = 0; i < s.keys.size(); ++i) s.keys[i] = hex_text(std::span(derived.keys[i]).first(n));
  s.default_key = derived.default_key_index.value_or(0);
}

std::optional<core::KeyBlobKeying> query_blob_keying(DeviceAccess& device, std::string_view wanted_description) {
  DeviceExchange exchange(device, wanted_description);
  core::KeyBlobKeying keying;
  // Both answers are needed; if either request fails, there is no keying at all.
  if (!exchange.request(OID_802_3_PERMANENT_ADDRESS, keying.address) ||
      !exchange.request(OID_PRIV_ADAPTER_SERIAL, keying.serial))
    return std::nullopt;
  return keying;
}

// The material: "EsarHpsSap" holds the pass phrase when one was used, else
// nothing. "DefaultKeys" always holds the four keys' bytes (the driver reads
// them from there when no pass phrase is set). "ProfileID" holds the key
// length and which keys are present, so that empty keys load back empty;
// it is blank-padded to 128 characters.
//
// Material is read past the text helper's usual 259 bytes: the blob of a
// long pass phrase is longer, and cut short it would fail its check.
// Text without a blob marker is what a person or an older program wrote: a
// pass phrase as it stands, keys as hexadecimal digits; anything else is
// not key material.
namespace {

std::optional<std::string> stored_pass_phrase(const std::string& text, const core::KeyBlobKeying& k) {
  std::string phrase = text;
  if (core::is_key_blob(text)) {
    const auto material = core::decipher_key_blob(text, k);
    if (!material) return std::nullopt;
    phrase.assign(material->begin(), material->end());
  }
  // Plain and deciphered phrases face the same limits: not empty, at most 127 characters, no NUL.
  if (phrase.empty() || phrase.size() > kMaxPassPhrase || phrase.find('\0') != std::string::npos) return std::nullopt;
  return phrase;
}

std::optional<std::string> stored_key_digits(const std::string& text, const core::KeyBlobKeying& k) {
  if (core::is_key_blob(text)) {
    const auto material = core::decipher_key_blob(text, k);
    if (!material) return std::nullopt;
    return hex_text(*material);
  }
  // Plain text must be an even number of hex digits; it is upper-cased to match the in-memory
  // form.
  if (text.size() % 2 != 0 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  std::string digits = text;
  for (auto& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digits;
}

}  // namespace

bool WepStore::load(std::string_view key, WepSettings& s, const core::KeyBlobKeying* keying) {
  static const core::KeyBlobKeying none{};
  const core::KeyBlobKeying& k = keying ? *keying : none;
  long v = 0;
  // A missing WepReq keeps s.mode; an unknown value turns WEP off.
  if (registry_.read_number(HKLM, key, "WepReq", v)) s.mode = wep_mode(v).value_or(0);
  const std::size_t n = s.key_length();
  if (n == 0) {
    // WEP off clears everything, including the default key; DefaultKeyId is not read.
    s = WepSettings{};
    return true;
  }
  std::string phrase, key_text, profile_id;
  const bool has_phrase = registry_.read_text(HKLM, key, "EsarHpsSap", phrase, kMaxMaterialChars);
  const bool has_keys = registry_.read_text(HKLM, key, "DefaultKeys", key_text, kMaxMaterialChars);
  // The result is ignored: without ProfileID, all four keys count as present.
  registry_.read_text(HKLM, key, "ProfileID", profile_id);
  bool good = true;
  // A stored phrase wins over DefaultKeys, since the keys are regenerated from it.
  if (!phrase.empty()) {
    if (auto p = stored_pass_phrase(phrase, k)) {
      s.pass_phrase = std::move(*p);
      generate_keys(s);
    } else {
      good = false;
    }
  } else if (has_phrase || has_keys) {
    s.pass_phrase.clear();
    if (auto hex = stored_key_digits(key_text, k)) {
      // ProfileID deciphers to two bytes, the key length and a bitmask in which bit i marks key i
      // present; by default all four are present.
      unsigned present = 0xF;
      while (!profile_id.empty() && profile_id.back() == ' ') profile_id.pop_back();
      if (auto info = core::decipher_key_blob(profile_id, k); info && info->size() == 2) present = (*info)[1];
      for (std::size_t i = 0; i < s.keys.size(); ++i) {
        // Example: in mode 1, key 2 is digits 20 to 29.
        const std::size_t from = i * 2 * n;
        s.keys[i] = (present >> i & 1) && hex->size() >= from + 2 * n ? hex->substr(from, 2 * n) : "";
      }
    } else {
      good = false;
    }
  }
  if (!good) {
    s.pass_phrase.clear();
    // Failed material empties the keys and phrase but keeps the mode and default key.
    s.keys = {};
  }
  // Stored 1-based and clamped: 0 loads as 0, 9 as 3.
  if (registry_.read_number(HKLM, key, "DefaultKeyId", v)) s.default_key = static_cast<int>(std::clamp(v - 1, 0L, 3L));
  return good;
}

bool WepStore::write(std::string_view key, const WepSettings& s, const core::KeyBlobKeying* keying) {
  static const core::KeyBlobKeying none{};
  const core::KeyBlobKeying& k = keying ? *keying : none;
  const std::size_t n = s.key_length();
  std::string phrase, keys, profile_id;
  if (n != 0) {
    // The key blob always holds 4n bytes; absent keys stay zero with their present bit clear.
    std::vector<std::uint8_t> bytes(4 * n, 0);
    std::uint8_t present = 0;
    for (std::size_t i = 0; i < s.keys.size(); ++i) {
      // A key that is not exactly 2n digits counts as absent.
      if (s.keys[i].size() != 2 * n) continue;
      present |= static_cast<std::uint8_t>(1u << i);
      const auto key_bytes = core::decode_hex_key_text(s.keys[i]);
      std::copy(key_bytes.begin(), key_bytes.end(), bytes.begin() + static_cast<long>(i * n));
    }
    keys = core::encipher_key_blob(bytes, kind_for(keying), k);
    if (!s.pass_phrase.empty()) phrase = core::encipher_key_blob(bytes_of(s.pass_phrase), kind_for(keying), k);
    const std::uint8_t info[2] = {static_cast<std::uint8_t>(n), present};
    profile_id = core::encipher_key_blob(info, kind_for(keying), k);
  }
  // With WEP off, all material is empty and ProfileID is 128 blanks; resize also cuts a longer
  // blob.
  profile_id.resize(kProfileIdChars, ' ');
  struct WriteFailed {};
  try {
    registry_.registry().transaction([&] {
      const bool ok = registry_.write_number(HKLM, key, "WepReq", wep_req_value(s.mode)) &&
                      registry_.write_text(HKLM, key, "DefaultKeys", keys) &&
                      registry_.write_text(HKLM, key, "EsarHpsSap", phrase) &&
                      registry_.write_text(HKLM, key, "ProfileID", profile_id) &&
                      registry_.write_number(HKLM, key, "DefaultKeyId", s.default_key + 1);
      // Throwing leaves the transaction callback at the first failed write, and write returns
      // false.
      if (!ok) throw WriteFailed{};
    });
  } catch (const WriteFailed&) {
    return false;
  }
  return true;
}

ApplyResult apply_wep_settings(DeviceExchange& exchange, const WepSettings& s) {
  ApplyResult result;
  // With no open exchange nothing is sent and only adapter_found is cleared.
  if (!exchange.is_open()) {
    result.adapter_found = false;
    return result;
  }
  auto send = [&](int step, std::uint32_t code, std::span<std::uint8_t> buffer) {
    if (exchange.request(code, buffer)) return;
    // Step 0 marks the key requests, whose failures are ignored.
    if (step == 0) return;
    // A later failure overwrites an earlier one, so the last failing step is reported.
    result.failed_step = step;
    result.error = exchange.last_error();
  };
  const std::uint8_t req = wep_req_value(s.mode);
  std::array<std::uint8_t, 1> mode{req};
  send(kStepWepMode, OID_PRIV_SET_WEP, mode);
  // Only a failure to set the WEP mode stops the sequence.
  if (result.failed_step) return result;

  auto key_id = mib_byte_record(kMibWepDefaultKeyId, static_cast<std::uint8_t>(s.default_key + 1));
  send(kStepDefaultKeyId, OID_PRIV_SET_MIB, key_id);
  const std::size_t n = s.key_length();
  // No keys are sent when WEP is off. Each key selects slot i+1, then sets its value.
  for (std::size_t i = 0; n != 0 && i < s.keys.size(); ++i) {
    if (s.keys[i].size() != 2 * n) continue;
    auto slot = mib_byte_record(kMibWepDefaultKeyIndex, static_cast<std::uint8_t>(i + 1));
    send(0, OID_PRIV_SET_MIB, slot);
    const auto bytes = core::decode_hex_key_text(s.keys[i]);
    auto value = mib_data_record(kMibWepDefaultKeyValue, bytes, kKeyValueDataBytes, static_cast<std::uint32_t>(n));
    send(0, OID_PRIV_SET_MIB, value);
  }
  auto privacy = mib_byte_record(kMibPrivacyInvoked, req);
  send(kStepPrivacyInvoked, OID_PRIV_SET_MIB, privacy);
  // The reset buffer is four bytes with the WepReq value first.
  std::array<std::uint8_t, 4> reset{req, 0, 0, 0};
  send(kStepWepReset, OID_PRIV_RESET, reset);
  return result;
}

}  // namespace applet
