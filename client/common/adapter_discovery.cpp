/*
 * Finds the wireless adapter's registry keys under whichever of three Windows registry layouts the
 * version word selects. AdapterLayout names the key whose subkeys are enumerated and turns an
 * instance name into its instance and parameters keys. candidate_list scans those subkeys for
 * entries that match the wanted description and have a nonzero KORALIOC marker. choose_adapter
 * picks one candidate, fills the AdapterIdentity from it, and then takes the name, description and
 * parameters key from the find_first_match_ex callback. install_adapter writes the values that a
 * later scan needs in order to find an instance.
 */
#include "client/common/adapter_discovery.h"

#include <strings.h>

#include <cctype>

namespace client {

namespace {

using platform::RegRoot;

// The enumerated key for the Class9x layout; its subkeys are the adapter instances.
constexpr const char* kClass9x = "System\\CurrentControlSet\\Services\\Class\\Net";
constexpr const char* kClass2000Xp =
    "System\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}";
constexpr const char* kNetworkCards = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
constexpr const char* kNetClassGuid = "{4d36e972-e325-11ce-bfc1-08002be10318}";

// Longest subkey names the enumeration takes, with their NUL: class
// subkeys are short numbers, NetworkCards entries may be longer.
constexpr std::size_t kClassNameBytes = 16;
// A name of up to 15 characters fits the class buffer of 16 bytes; a 16-character name does not.
constexpr std::size_t kNetworkCardsNameBytes = 260;

}  // namespace

// The low byte is the major version. With the top bit clear and major 4 the layout is
// NetworkCards; 0x00000005 gives Class2000Xp as an odd major; 0x80000004 has the top bit set and
// an even major, so it gives Class9x.
AdapterLayout AdapterLayout::for_version(std::uint32_t version_word) {
  const unsigned major = version_word & 0xFF;
  if ((version_word & 0x80000000u) == 0 && major <= 4) return {Kind::NetworkCards, kNetworkCards};
  if (major % 2 == 1) return {Kind::Class2000Xp, kClass2000Xp};
  return {Kind::Class9x, kClass9x};
}

// Maps an instance such as "0001" to "Net\0001" in the Class9x layout, to the class GUID followed
// by "\0001" in Class2000Xp, and leaves it unchanged for NetworkCards.
std::string AdapterLayout::instance_key(std::string_view name) const {
  switch (kind) {
    case Kind::Class9x: return "Net\\" + std::string(name);
    case Kind::Class2000Xp: return std::string(kNetClassGuid) + "\\" + std::string(name);
    case Kind::NetworkCards: return std::string(name);
  }
  return std::string(name);
}

// For both class layouts this equals the enumerated key joined with the instance name, so the
// parameters key is the same subkey that candidate_list reads DriverDesc from.
std::string AdapterLayout::parameters_key(std::string_view name) const {
  switch (kind) {
    case Kind::Class9x: return "System\\CurrentControlSet\\Services\\Class\\" + instance_key(name);
    case Kind::Class2000Xp: return "System\\CurrentControlSet\\Control\\Class\\" + instance_key(name);
    case Kind::NetworkCards: return "System\\CurrentControlSet\\Services\\" + std::string(name) + "\\Parameters";
  }
  return {};
}

bool is_our_adapter(RegistryHelpers& registry, std::string_view description, std::string_view wanted,
                    std::string_view key) {
  // An empty description never matches; an empty wanted string accepts any description, and
  // otherwise it must appear somewhere in the description.
  if (description.empty()) return false;
  if (!wanted.empty() && description.find(wanted) == std::string_view::npos) return false;
  long marker = 0;
  // A missing or zero KORALIOC marker rejects the adapter.
  return registry.read_number(RegRoot::LocalMachine, key, "KORALIOC", marker) && marker != 0;
}

std::vector<AdapterCandidate> candidate_list(RegistryHelpers& registry, const AdapterLayout& layout,
                                             std::string_view wanted_description) {
  std::vector<AdapterCandidate> candidates;
  auto& store = registry.registry();
  const bool cards = layout.kind == AdapterLayout::Kind::NetworkCards;
  // subkey_at returns nothing once the index passes the last subkey, and that ends the scan.
  for (std::size_t i = 0;; ++i) {
    const auto sub = store.subkey_at(RegRoot::LocalMachine, layout.enumerated_key, i);
    if (!sub) break;
    // A name too long for the enumeration's buffer is passed over; it is
    // not an adapter instance, and the scan goes on after it.
    if (sub->size() + 1 > (cards ? kNetworkCardsNameBytes : kClassNameBytes)) continue;
    // Only subkeys whose names start with a digit are taken as instances.
    if (!std::isdigit(static_cast<unsigned char>((*sub)[0]))) continue;
    const std::string key = layout.enumerated_key + "\\" + *sub;
    if (cards) {
      std::string title, service;
      if (!registry.read_text(RegRoot::LocalMachine, key, "Title", title)) continue;
      if (!registry.read_text(RegRoot::LocalMachine, key, "ServiceName", service)) continue;
      // A NetworkCards entry points through its ServiceName to the service's Parameters key, and
      // the marker is read there.
      const std::string parameters = "System\\CurrentControlSet\\Services\\" + service + "\\Parameters";
      if (is_our_adapter(registry, title, wanted_description, parameters)) candidates.push_back({service, title});
    } else {
      std::string description;
      if (!registry.read_text(RegRoot::LocalMachine, key, "DriverDesc", description)) continue;
      if (is_our_adapter(registry, description, wanted_description, key)) {
        // The shown text puts the instance number in brackets before the description, for example
        // "[0001] " followed by the DriverDesc.
        candidates.push_back({*sub, "[" + *sub + "] " + description});
      }
    }
  }
  return candidates;
}

std::string install_adapter(RegistryHelpers& registry, const AdapterLayout& layout, std::string_view instance,
                            std::string_view card, std::string_view description) {
  // Installing writes the same keys that candidate_list reads, so the new instance turns up in the
  // next scan.
  const std::string parameters = layout.parameters_key(instance);
  // All writes go into one registry transaction.
  registry.registry().transaction([&] {
    if (layout.kind == AdapterLayout::Kind::NetworkCards) {
      const std::string key = layout.enumerated_key + "\\" + std::string(card);
      registry.write_text(RegRoot::LocalMachine, key, "Title", description);
      registry.write_text(RegRoot::LocalMachine, key, "Description", description);
      registry.write_text(RegRoot::LocalMachine, key, "ServiceName", instance);
    } else {
      registry.write_text(RegRoot::LocalMachine, parameters, "DriverDesc", description);
    }
    // The marker is what is_our_adapter checks for, so without it the instance would never become
    // a candidate.
    registry.write_number(RegRoot::LocalMachine, parameters, "KORALIOC", 1);
  });
  return parameters;
}

std::string AdapterIdentity::description_or_default() const {
  return description.empty() ? "Corvane Quillon Wireless LAN PC Card" : description;
}

std::string AdapterIdentity::instance_key_or_default() const {
  return instance_key.empty() ? "Net\\0001" : instance_key;
}

// Returns 0 on success, or a string id for the failure.
std::uint32_t choose_adapter(RegistryHelpers& registry, const AdapterLayout& layout,
                             const FindFirstMatchEx& find_first_match_ex, std::string_view wanted_description,
                             std::string_view instance_name, std::string_view parameters_path,
                             AdapterIdentity& identity) {
  identity.wanted_description = std::string(wanted_description);
  // The first candidate whose name matches instance_name case-insensitively is chosen; with no
  // name given, the first candidate in enumeration order is chosen.
  const auto candidates = candidate_list(registry, layout, wanted_description);
  const AdapterCandidate* chosen = nullptr;
  for (const auto& c : candidates) {
    if (instance_name.empty() || ::strcasecmp(c.name.c_str(), std::string(instance_name).c_str()) == 0) {
      chosen = &c;
      break;
    }
  }
  // Nothing has been written to the identity's adapter fields when no candidate matches; only
  // wanted_description is set.
  if (!chosen) return IDS_NO_ADAPTER;

  identity.description = chosen->display;
  identity.instance_key = layout.instance_key(chosen->name);
  // A parameters path given by the caller takes the place of the one derived from the layout.
  identity.parameters_key = parameters_path.empty() ? layout.parameters_key(chosen->name) : std::string(parameters_path);
  std::uint32_t silent = 0;
  // SilentInstall counts only when it can be read and is nonzero.
  identity.silent_install =
      registry.read_dword(RegRoot::LocalMachine, identity.parameters_key, "SilentInstall", silent) && silent != 0;

  std::string name(instance_name), description(wanted_description), parameters;
  // The callback starts from the caller's name and description, not the chosen candidate's. On
  // failure the identity keeps the values taken from the candidate above.
  if (!find_first_match_ex(name, description, parameters)) return IDS_DRIVER_NOT_REACHABLE;
  // On success the callback's name, description and parameters key replace what the candidate
  // gave.
  identity.description = description;
  identity.instance_key = layout.instance_key(name);
  identity.parameters_key = parameters;
  return 0;
}

}  // namespace client
