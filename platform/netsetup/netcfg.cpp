// Our stand-in for the system's network setup library, loaded by name by
// the applet's install entry points. It keeps what it was asked in the
// registry, under HKLM\SOFTWARE\Koral\NetSetup: one key per installed
// component (its INF file and flags) and a count of binding reviews.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/registry/registry.h"

namespace {

// The root key under the local machine for every value these entry points keep. Components go
// under its Components subkey.
constexpr const char* kSetupKey = "SOFTWARE\\Koral\\NetSetup";
// The values are the Windows system error codes of the same names, which the entry points return
// as plain numbers.
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
// Text of kMaxUnits or more units is refused.
constexpr std::size_t kMaxUnits = 260;

// Back to 8-bit text; nullopt-like empty result for a missing or overlong text.
bool narrow(const char16_t* text, std::string& out) {
  // Cleared first, so a refused text leaves out empty.
  out.clear();
  if (!text) return false;
  for (std::size_t i = 0; text[i]; ++i) {
    // Each unit up to 0xFF becomes one byte, so é (0xE9) passes. Any wider unit refuses the whole
    // text.
    if (i >= kMaxUnits || text[i] > 0xFF) return false;
    out += static_cast<char>(text[i]);
  }
  return true;
}

// Callers refuse a backslash in the name, so each name is one subkey, directly under Components.
std::string component_key(const std::string& option) { return std::string(kSetupKey) + "\\Components\\" + option; }

}  // namespace

// Records a component by name: its INF file text and its flags, in one registry transaction call.
// The two trailing text parameters and the first pointer are ignored. Any exception from the
// registry becomes ERROR_GEN_FAILURE. On success *result, when given, is set to 0.
extern "C" __attribute__((visibility("default"))) std::uint32_t NetSetupComponentInstall(
    void*, const char16_t* option, const char16_t* inf_file, const char16_t*, const char16_t*, std::uint32_t flags,
    std::uint32_t* result) {
  std::string name, inf;
  // Checked before the registry is touched, so bad input writes nothing.
  if (!narrow(option, name) || !narrow(inf_file, inf) || name.empty() || name.find('\\') != std::string::npos)
    return ERROR_INVALID_PARAMETER;
  try {
    platform::Registry registry(platform::Registry::default_location());
    registry.transaction([&] {
      registry.write(platform::RegRoot::LocalMachine, component_key(name), "InfFile", platform::RegValue::text(inf));
      registry.write(platform::RegRoot::LocalMachine, component_key(name), "Flags", platform::RegValue::dword(flags));
    });
  } catch (const std::exception&) {
    return ERROR_GEN_FAILURE;
  }
  if (result) *result = 0;
  return 0;
}

// Deletes the component's whole key. The call returns 0 whether or not the key existed. A missing
// component shows only through *result, as ERROR_FILE_NOT_FOUND.
extern "C" __attribute__((visibility("default"))) std::uint32_t NetSetupComponentRemove(void*, const char16_t* option,
                                                                                       std::uint32_t,
                                                                                       std::uint32_t* result) {
  std::string name;
  if (!narrow(option, name) || name.empty() || name.find('\\') != std::string::npos) return ERROR_INVALID_PARAMETER;
  try {
    platform::Registry registry(platform::Registry::default_location());
    const bool removed = registry.delete_tree(platform::RegRoot::LocalMachine, component_key(name));
    if (result) *result = removed ? 0 : ERROR_FILE_NOT_FOUND;
  } catch (const std::exception&) {
    return ERROR_GEN_FAILURE;
  }
  return 0;
}

// Counts calls only. It reads BindingReviews, adds one and writes it back inside one transaction
// call, ignoring both parameters.
extern "C" __attribute__((visibility("default"))) std::uint32_t NetSetupReviewBindings(void*, std::uint32_t) {
  try {
    platform::Registry registry(platform::Registry::default_location());
    registry.transaction([&] {
      const auto now = registry.read(platform::RegRoot::LocalMachine, kSetupKey, "BindingReviews");
      // A missing value, or one that is not a dword, counts as 0. The first call therefore writes
      // 1.
      const std::uint32_t count = now && now->as_dword() ? *now->as_dword() : 0;
      registry.write(platform::RegRoot::LocalMachine, kSetupKey, "BindingReviews",
                     platform::RegValue::dword(count + 1));
    });
  } catch (const std::exception&) {
    return ERROR_GEN_FAILURE;
  }
  return 0;
}
