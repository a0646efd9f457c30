#pragma once
// A site survey: the networks a USB adapter hears, from its BSSID list
// scan and list requests. The list request answers a count and one
// 104-byte entry per network; entries are given strongest first.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/applet/device_access.h"

namespace applet {

inline constexpr std::uint32_t kBssidListScanRequest = 0x0D01011A;
inline constexpr std::uint32_t kBssidListRequest = 0x0D010217;

struct SurveyedNetwork {
  std::string ssid;
  std::array<std::uint8_t, 6> bssid{};
  int channel = 0;     // 0 when the frequency names none
  std::int32_t signal = 0;  // the level the driver reports: higher is stronger
  bool wep = false;
  bool infrastructure = true;  // an access point's network, else an IBSS
  bool operator==(const SurveyedNetwork&) const = default;
};

// The entries of a list answer, strongest first (the order of the answer
// among equals); nullopt when the answer does not hold together.
std::optional<std::vector<SurveyedNetwork>> parse_bssid_list(std::span<const std::uint8_t> answer);

// The channel of a centre frequency in kHz (2412000 is channel 1), 0 for
// none of the band's.
int channel_of_frequency(std::uint32_t khz);

// Asks the adapter to scan; false when it refused (no adapter, radio off,
// an adapter without the request).
bool start_survey(DeviceExchange& device);
// The networks the adapter lists now; nullopt when the request failed.
std::optional<std::vector<SurveyedNetwork>> read_survey(DeviceExchange& device);

std::string bssid_text(const std::array<std::uint8_t, 6>& bssid);

}  // namespace applet
