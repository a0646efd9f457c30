#pragma once
// The adapter's network settings as the applet keeps them: in the adapter's
// parameters key (what the driver reads when it starts) and as named
// profiles under the applet's own key, with "0" naming the current one. The
// stored forms, the defaults and the limits live here, and the sequence of
// private requests that makes the running driver take the settings at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/applet/device_access.h"
#include "client/common/registry_helpers.h"

namespace applet {

inline constexpr const char* kProfilesKey = "Software\\Corvane Systems Corporation\\Quillon\\Profiles";
inline constexpr const char* kComputerNameKey = "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr int kDefaultMaxProfiles = 5;
inline constexpr int kLargestMaxProfiles = 32;
inline constexpr std::size_t kMaxSsidBytes = 32;
inline constexpr std::size_t kMaxProfileTextBytes = 128;

// The rate list: choice index -> "TxRate" mask.
inline constexpr int kRateChoices = 6;
std::uint16_t rate_value(int choice);
// A stored value not in the table selects the last choice (the adapter chooses).
int rate_choice(long value);

// Network type choice 0 (ad hoc), 1 (infrastructure), 2 (the third, demo
// ad hoc) and the value stored and sent for it (0, 1, 3).
std::uint8_t network_type_value(int choice);
int network_type_choice(long value);

struct NetworkSettings {
  std::string profile_name = "Default";
  std::string ssid = "ANY";
  int channel = 11;
  int rate_choice = kRateChoices - 1;
  int power_save_choice = 0;  // 0 off, 1 on; stored as choice + 1
  int network_type_choice = 1;
  std::string station_name = "KORAL-CE";

  bool operator==(const NetworkSettings&) const = default;
};

// The channels the adapter allows, from the mask of OID_PRIV_CHANNEL_LIST
// (bit n-1 = channel n).
struct ChannelRange {
  static constexpr std::uint32_t kDefaultMask = 0x7FF;
  std::uint32_t mask = kDefaultMask;
  int first = 1;
  int last = 11;

  static ChannelRange from_mask(std::uint32_t mask);
  bool allows(int channel) const { return channel >= 1 && channel <= 14 && (mask >> (channel - 1) & 1); }
  // A channel the mask forbids becomes the first allowed one.
  int stored_channel(int channel) const { return allows(channel) ? channel : first; }
  int clamp(int channel) const { return channel < first ? first : channel > last ? last : channel; }
};

// Asks the adapter for its channel mask; the default mask when it cannot be asked.
ChannelRange query_channel_range(DeviceAccess& device, std::string_view wanted_description);

class ProfileStore {
 public:
  explicit ProfileStore(client::RegistryHelpers& registry) : registry_(registry) {}

  client::RegistryHelpers& registry() { return registry_; }

  // "MaxProfiles": 5 unless a larger value is stored, at most 32.
  int max_profiles();
  // Values "0" .. max - 1 of the profiles key that are not empty, in order.
  std::vector<std::string> names(int max_profiles);
  // Writes "0".. from `names` (blank beyond their count, up to `max_profiles`).
  bool write_names(const std::vector<std::string>& names, int max_profiles);
  static std::string profile_key(std::string_view name);

  // Reads the values `key` holds into `settings` (missing or mistyped values
  // keep what is there), with the ranges and mappings applied. The station
  // name is the machine's name whenever that can be read.
  void load(std::string_view key, NetworkSettings& settings, const ChannelRange& channels);
  // "AdhocDemoMode" of `key`: non-zero offers the third network type.
  bool adhoc_demo_mode(std::string_view key);
  // Writes the seven network values into `key` in one transaction.
  bool write(std::string_view key, const NetworkSettings& settings);
  bool delete_profile(std::string_view name);

 private:
  client::RegistryHelpers& registry_;
};

// The steps of the network sequence, and what each reports when it fails.
enum NetworkApplyStep : int {
  kStepNetworkType = 31,
  kStepTxRate = 32,
  kStepChannel = 33,
  kStepPowerSave = 34,
  kStepSsid = 35,
  kStepNetworkReset = 36,
};

// Sends the network settings to the running driver, stopping at the first
// failing step: network type, rate, channel (not in infrastructure mode),
// power saving, SSID, then the reset that makes the driver take them.
ApplyResult apply_network_settings(DeviceExchange& exchange, const NetworkSettings& settings);

}  // namespace applet
