#pragma once
// Which installed network adapter is ours: the candidate list built from the
// network class key (or NetworkCards on NT 4.0), the ownership test, and the
// choice of one adapter with the identity the pages then work with.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/registry_helpers.h"

namespace client {

// The registry layout of the adapters on a family, decided from the version
// word as the programs decide it.
struct AdapterLayout {
  enum class Kind { Class9x, Class2000Xp, NetworkCards };
  Kind kind;
  // Key enumerated for candidates, under HKEY_LOCAL_MACHINE.
  std::string enumerated_key;

  static AdapterLayout for_version(std::uint32_t version_word);
  // The instance key relative to the network class key, for an instance
  // name (class subkey or NT 4.0 service name).
  std::string instance_key(std::string_view name) const;
  // The absolute parameters key (under HKEY_LOCAL_MACHINE) of an instance.
  std::string parameters_key(std::string_view name) const;
};

struct AdapterCandidate {
  std::string name;     // class subkey, or the NT 4.0 service name
  std::string display;  // "[0001] description", or the card's title
  bool operator==(const AdapterCandidate&) const = default;
};

// Ours: a non-empty description holding `wanted` (case-sensitive; any when
// empty) and a non-zero "KORALIOC" number under `key`.
bool is_our_adapter(RegistryHelpers& registry, std::string_view description, std::string_view wanted,
                    std::string_view key);

std::vector<AdapterCandidate> candidate_list(RegistryHelpers& registry, const AdapterLayout& layout,
                                             std::string_view wanted_description);

// Writes the entries the system keeps for an installed adapter of ours: the
// class subkey `instance` with "DriverDesc" and "KORALIOC" (95/98/ME,
// 2000/XP), or the NetworkCards entry `card` with "Title", "Description"
// and "ServiceName" = `instance` and the service's parameters key with
// "KORALIOC" (NT 4.0). Returns the parameters key.
std::string install_adapter(RegistryHelpers& registry, const AdapterLayout& layout, std::string_view instance,
                            std::string_view card, std::string_view description);

// The adapter the applet's pages work with.
struct AdapterIdentity {
  std::string wanted_description;
  std::string description;
  std::string instance_key;
  std::string parameters_key;
  bool silent_install = false;

  std::string description_or_default() const;
  std::string instance_key_or_default() const;
};

// Texts the choice shows when it fails.
inline constexpr std::uint32_t IDS_DRIVER_NOT_REACHABLE = 16399;
inline constexpr std::uint32_t IDS_NO_ADAPTER = 16402;

// KORALIOC's MacFindFirstMatchEx: name and description preset with what is
// wanted (or empty), filled on a match with the device name, description
// and parameters path.
using FindFirstMatchEx = std::function<bool(std::string& name, std::string& description, std::string& parameters)>;

// 0 when an adapter is chosen (and `identity` filled), else the number of
// the text to show: IDS_NO_ADAPTER or IDS_DRIVER_NOT_REACHABLE. A
// non-empty `parameters_path` replaces the computed parameters key.
std::uint32_t choose_adapter(RegistryHelpers& registry, const AdapterLayout& layout,
                             const FindFirstMatchEx& find_first_match_ex, std::string_view wanted_description,
                             std::string_view instance_name, std::string_view parameters_path,
                             AdapterIdentity& identity);

}  // namespace client
