/*
 * Reads and writes network profiles under the profiles key and sends network settings to the
 * driver. The choice helpers map between the indexes the page uses and the values stored in the
 * registry and sent to the driver. ProfileStore lists names by numbered slots, loads one profile
 * into NetworkSettings over the values already there and writes one inside a transaction.
 * apply_network_settings sends the settings as a fixed sequence of requests and stops at the first
 * that fails.
 */
#include "client/applet/profile_store.h"

#include <algorithm>
#include <array>

#include "drivers/core/oids.h"

namespace applet {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr std::array<std::uint16_t, kRateChoices> kRates{1, 2, 3, 4, 8, 15};
constexpr std::uint32_t kMibCurrentChannel = 0x04050101;
constexpr std::uint32_t kMibPowerManagementMode = 0x01010108;
constexpr std::uint32_t kMibDesiredSsid = 0x01010109;

// Cuts by bytes, not by characters.
std::string limited(std::string text, std::size_t bytes) {
  if (text.size() > bytes) text.resize(bytes);
  return text;
}

}  // namespace

std::uint16_t rate_value(int choice) {
  // Out-of-range choices are clamped, so -1 gives the first value and 9 the last.
  return kRates[static_cast<std::size_t>(std::clamp(choice, 0, kRateChoices - 1))];
}

// A stored value not in the table maps to the last choice.
int rate_choice(long value) {
  const auto at = std::find(kRates.begin(), kRates.end(), value);
  return at == kRates.end() ? kRateChoices - 1 : static_cast<int>(at - kRates.begin());
}

// Choices 0 and 1 are sent as they are, and any other choice as 3; network_type_choice maps 3, or
// any other value, back to choice 2.
std::uint8_t network_type_value(int choice) { return choice == 0 || choice == 1 ? static_cast<std::uint8_t>(choice) : 3; }

int network_type_choice(long value) { return value == 0 || value == 1 ? static_cast<int>(value) : 2; }

// first is the channel of the lowest set bit and last that of the highest, bit 0 being channel 1.
// Mask 0x7FF gives 1..11; a mask of 0 leaves first at 14 and last at 1.
ChannelRange ChannelRange::from_mask(std::uint32_t mask) {
  ChannelRange r;
  r.mask = mask;
  r.first = 1;
  while (r.first < 14 && !(mask >> (r.first - 1) & 1)) ++r.first;
  r.last = 14;
  while (r.last > 1 && !(mask >> (r.last - 1) & 1)) --r.last;
  return r;
}

ChannelRange query_channel_range(DeviceAccess& device, std::string_view wanted_description) {
  DeviceExchange exchange(device, wanted_description);
  std::array<std::uint8_t, 4> buffer{};
  put_u32(buffer, ChannelRange::kDefaultMask);
  if (!exchange.request(OID_PRIV_CHANNEL_LIST, buffer)) return ChannelRange::from_mask(ChannelRange::kDefaultMask);
  // The driver answers a 16-bit mask in the first two bytes.
  const std::uint32_t mask = (buffer[0] | buffer[1] << 8) & 0x3FFF;
  return ChannelRange::from_mask(mask ? mask : ChannelRange::kDefaultMask);
}

int ProfileStore::max_profiles() {
  long stored = 0;
  // A missing value gives the default; a stored one is held between the default and the largest.
  if (!registry_.read_number(HKLM, kProfilesKey, "MaxProfiles", stored)) return kDefaultMaxProfiles;
  if (stored > kLargestMaxProfiles) return kLargestMaxProfiles;
  return stored < kDefaultMaxProfiles ? kDefaultMaxProfiles : static_cast<int>(stored);
}

std::vector<std::string> ProfileStore::names(int max_profiles) {
  std::vector<std::string> out;
  for (int i = 0; i < max_profiles; ++i) {
    std::string name;
    // Empty or missing slots are skipped, so the list is compact and a name's index need not be
    // its slot.
    if (registry_.read_text(HKLM, kProfilesKey, std::to_string(i), name) && !name.empty())
      out.push_back(limited(std::move(name), kMaxProfileTextBytes));
  }
  return out;
}

bool ProfileStore::write_names(const std::vector<std::string>& names, int max_profiles) {
  bool ok = true;
  registry_.registry().transaction([&] {
    for (int i = 0; i < max_profiles; ++i) {
      // Slots past the list are written empty, clearing names left there; ok sits right of the &&
      // so every slot is written even after a failure.
      const std::string name = i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : "";
      ok = registry_.write_text(HKLM, kProfilesKey, std::to_string(i), name) && ok;
    }
  });
  return ok;
}

std::string ProfileStore::profile_key(std::string_view name) { return std::string(kProfilesKey) + "\\" + std::string(name); }

void ProfileStore::load(std::string_view key, NetworkSettings& s, const ChannelRange& channels) {
  std::string text;
  if (registry_.read_text(HKLM, key, "ProfileName", text)) s.profile_name = limited(text, kMaxProfileTextBytes);
  if (registry_.read_text(HKLM, key, "SSID", text)) s.ssid = limited(text, kMaxProfileTextBytes);
  long v = 0;
  // A stored channel is first held to 1..14, then passed through stored_channel with the adapter's
  // range; values missing from the key keep what s came in with.
  if (registry_.read_number(HKLM, key, "DSChannel", v)) s.channel = static_cast<int>(std::clamp(v, 1L, 14L));
  s.channel = channels.stored_channel(s.channel);
  if (registry_.read_number(HKLM, key, "TxRate", v)) s.rate_choice = rate_choice(v);
  // PSMode is stored as choice + 1, so 1 or less loads as choice 0 and anything higher as 1.
  if (registry_.read_number(HKLM, key, "PSMode", v)) s.power_save_choice = v <= 1 ? 0 : 1;
  if (registry_.read_number(HKLM, key, "NetworkType", v)) s.network_type_choice = network_type_choice(v);
  if (registry_.read_text(HKLM, key, "StationName", text)) s.station_name = limited(text, kMaxProfileTextBytes);
  // A non-empty computer name replaces the station name read from the profile.
  if (registry_.read_text(HKLM, kComputerNameKey, "ComputerName", text) && !text.empty())
    s.station_name = limited(text, kMaxProfileTextBytes);
}

bool ProfileStore::adhoc_demo_mode(std::string_view key) {
  long v = 0;
  return registry_.read_number(HKLM, key, "AdhocDemoMode", v) && v != 0;
}

bool ProfileStore::write(std::string_view key, const NetworkSettings& s) {
  // Half the values would be a profile nobody wrote: all or none.
  struct WriteFailed {};
  try {
    registry_.registry().transaction([&] {
      const bool ok = registry_.write_text(HKLM, key, "ProfileName", s.profile_name) &&
         registry_.write_text(HKLM, key, "SSID", s.ssid) &&
         registry_.write_number(HKLM, key, "DSChannel", s.channel) &&
         registry_.write_number(HKLM, key, "TxRate", rate_value(s.rate_choice)) &&
         registry_.write_number(HKLM, key, "PSMode", s.power_save_choice + 1) &&
         registry_.write_number(HKLM, key, "NetworkType", network_type_value(s.network_type_choice)) &&
         registry_.write_text(HKLM, key, "StationName", s.station_name);
      // The throw leaves transaction with the failure, and the catch below turns it into false.
      if (!ok) throw WriteFailed{};
    });
  } catch (const WriteFailed&) {
    return false;
  }
  return true;
}

bool ProfileStore::delete_profile(std::string_view name) {
  // An empty name is refused without touching the registry.
  return !name.empty() && registry_.delete_tree(HKLM, profile_key(name));
}

ApplyResult apply_network_settings(DeviceExchange& exchange, const NetworkSettings& s) {
  ApplyResult result;
  // Without an adapter nothing is sent; adapter_found false tells report_apply to emit
  // kAdapterAbsent.
  if (!exchange.is_open()) {
    result.adapter_found = false;
    return result;
  }
  const std::uint8_t type = network_type_value(s.network_type_choice);
  auto send = [&](int step, std::uint32_t code, std::span<std::uint8_t> buffer) {
    if (exchange.request(code, buffer)) return true;
    result.failed_step = step;
    result.error = exchange.last_error();
    return false;
  };

  std::array<std::uint8_t, 1> type_buffer{type};
  if (!send(kStepNetworkType, OID_PRIV_SET_NETWORK_TYPE, type_buffer)) return result;
  const std::uint16_t rate = rate_value(s.rate_choice);
  // The rate goes as two bytes, low byte first.
  std::array<std::uint8_t, 2> rate_buffer{static_cast<std::uint8_t>(rate), static_cast<std::uint8_t>(rate >> 8)};
  if (!send(kStepTxRate, OID_PRIV_SET_TX_RATE, rate_buffer)) return result;
  // The channel is sent for every network type but 1.
  if (type != 1) {
    auto channel = mib_byte_record(kMibCurrentChannel, static_cast<std::uint8_t>(s.channel));
    if (!send(kStepChannel, OID_PRIV_SET_MIB, channel)) return result;
  }
  auto power = mib_byte_record(kMibPowerManagementMode, static_cast<std::uint8_t>(s.power_save_choice + 1));
  if (!send(kStepPowerSave, OID_PRIV_SET_MIB, power)) return result;
  // The SSID is cut to kMaxSsidBytes, and its length is passed with it.
  const std::string ssid = limited(s.ssid, kMaxSsidBytes);
  auto ssid_record = mib_data_record(
      kMibDesiredSsid, std::span(reinterpret_cast<const std::uint8_t*>(ssid.data()), ssid.size()), kMaxSsidBytes,
      static_cast<std::uint32_t>(ssid.size()));
  if (!send(kStepSsid, OID_PRIV_SET_MIB, ssid_record)) return result;
  std::array<std::uint8_t, 4> reset{type, 0, 0, 0};
  // The reset is the last step; its failure is recorded in result, which is returned either way.
  send(kStepNetworkReset, OID_PRIV_RESET, reset);
  return result;
}

}  // namespace applet
