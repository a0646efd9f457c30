// The WEP values of a profile as the registry holds them: whatever stands in
// "WepReq", "EsarHpsSap", "DefaultKeys", "ProfileID" and "DefaultKeyId", what
// is loaded is key material of the mode's length or nothing. And every phrase
// and key the page takes survives a save and a load with the same adapter,
// through the registry's text limit.
//
// The first byte picks: odd, the values are the input's; even, the input
// makes settings that are saved and loaded again.

#include <cctype>

#include "client/applet/wep_settings.h"
#include "client/common/registry_helpers.h"
#include "fuzz/fuzz_input.h"
#include "platform/testing/scratch_dir.h"
#include "platform/registry/registry.h"

using koral_fuzz::require;
using platform::RegRoot;

namespace {

constexpr const char* kKey = "Software\\Fuzz\\Profile";

struct Scratch {
  koral_testing::ScratchDir dir;
  platform::Registry registry{dir.path() / "registry.db"};
  client::RegistryHelpers helpers{registry, platform::WindowsFamily::Win2000Xp};
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

bool is_key_material(const std::string& key, std::size_t length) {
  if (key.empty()) return true;
  if (key.size() != 2 * length) return false;
  for (const char c : key)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) return false;
  return true;
}

const char kHex[] = "0123456789ABCDEF";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& s = scratch();
  s.registry.delete_tree(RegRoot::LocalMachine, "Software\\Fuzz");
  koral_fuzz::Input in(data, size);
  const bool stored_values = in.u8() & 1;
  core::KeyBlobKeying keying;
  const auto address = in.bytes(6);
  std::copy(address.begin(), address.end(), keying.address.begin());
  const auto serial = in.bytes(12);
  std::copy(serial.begin(), serial.end(), keying.serial.begin());
  applet::WepStore store(s.helpers);

  if (stored_values) {
    const auto wep_req = in.u8();
    s.helpers.write_number(RegRoot::LocalMachine, kKey, "WepReq", wep_req % 8);
    s.helpers.write_text(RegRoot::LocalMachine, kKey, "EsarHpsSap", text_of(in.piece(400)));
    s.helpers.write_text(RegRoot::LocalMachine, kKey, "DefaultKeys", text_of(in.piece(400)));
    s.helpers.write_text(RegRoot::LocalMachine, kKey, "ProfileID", text_of(in.piece(200)));
    s.helpers.write_number(RegRoot::LocalMachine, kKey, "DefaultKeyId", static_cast<std::int8_t>(in.u8()));
    applet::WepSettings loaded;
    store.load(kKey, loaded, (wep_req & 0x80) ? &keying : nullptr);
    require(loaded.pass_phrase.size() <= applet::kMaxPassPhrase, "a loaded phrase is one the page takes");
    require(loaded.default_key >= 0 && loaded.default_key <= 3, "the default key is one of four");
    for (const auto& key : loaded.keys) require(is_key_material(key, loaded.key_length()), "loaded keys are key material");
    return 0;
  }

  applet::WepSettings saved;
  saved.mode = 1 + (in.u8() & 1);
  const std::size_t n = saved.key_length();
  if (in.u8() & 1) {
    // A phrase as the page takes it: 1 to 127 characters.
    auto phrase = text_of(in.piece(applet::kMaxPassPhrase));
    phrase.erase(std::remove(phrase.begin(), phrase.end(), '\0'), phrase.end());
    if (phrase.empty()) phrase.push_back('a');
    saved.pass_phrase = phrase;
    applet::generate_keys(saved);
  } else {
    const auto present = in.u8();
    for (std::size_t i = 0; i < 4; ++i) {
      if (!(present >> i & 1)) continue;
      for (const auto b : in.bytes(n)) {
        saved.keys[i] += kHex[b >> 4];
        saved.keys[i] += kHex[b & 15];
      }
      saved.keys[i].resize(2 * n, '0');
    }
    saved.default_key = in.u8() % 4;
  }
  require(store.write(kKey, saved, &keying), "the settings are written");
  applet::WepSettings loaded;
  store.load(kKey, loaded, &keying);
  require(loaded == saved, "what the page saved loads back the same");
  return 0;
}
