/*
 * Asks the adapter for a BSSID scan and later reads the resulting list, turning each fixed-offset
 * entry into a SurveyedNetwork. start_survey only asks for the scan. read_survey, called
 * afterwards, fetches a zero-filled buffer sized for 64 entries and hands it to parse_bssid_list,
 * which checks every entry's bounds before reading it and sorts the result by signal.
 */
#include "client/applet/site_survey.h"

#include <algorithm>
#include <cstdio>

namespace applet {

namespace {

constexpr std::size_t kEntryBytes = 104;
// Room for this many networks in one answer.
constexpr std::size_t kMostNetworks = 64;

// Offsets in an entry.
constexpr std::size_t kLength = 0;
constexpr std::size_t kBssid = 4;
constexpr std::size_t kSsidLength = 12;
constexpr std::size_t kSsid = 16;
constexpr std::size_t kSsidMost = 32;
constexpr std::size_t kPrivacy = 48;
constexpr std::size_t kSignal = 52;
constexpr std::size_t kFrequency = 60 + 12;  // the configuration's DSConfig
constexpr std::size_t kInfrastructure = 96;

}  // namespace

int channel_of_frequency(std::uint32_t khz) {
  if (khz == 2484000) return 14;
  // 2484000 is tested first because channel 14 lies off the 5 MHz grid, and the lower bound is
  // tested before the subtraction so the subtraction cannot wrap. 2437000 gives (25000 / 5000) + 1
  // = 6, while 2413000 gives 0.
  if (khz < 2412000 || khz > 2472000 || (khz - 2412000) % 5000 != 0) return 0;
  return static_cast<int>((khz - 2412000) / 5000) + 1;
}

std::optional<std::vector<SurveyedNetwork>> parse_bssid_list(std::span<const std::uint8_t> answer) {
  if (answer.size() < 4) return std::nullopt;
  const std::uint32_t count = get_u32(answer);
  std::vector<SurveyedNetwork> out;
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (answer.size() - at < kEntryBytes) return std::nullopt;
    const auto e = answer.subspan(at, kEntryBytes);
    const std::uint32_t length = get_u32(e.subspan(kLength));
    // An entry shorter than 104 bytes is rejected, so at always moves forward; a longer entry is
    // stepped over whole.
    if (length < kEntryBytes || answer.size() - at < length) return std::nullopt;
    SurveyedNetwork n;
    std::copy_n(e.begin() + kBssid, 6, n.bssid.begin());
    // A claimed length above 32 is cut to 32 so the copy stays inside the SSID field.
    const std::size_t ssid_length = std::min<std::size_t>(get_u32(e.subspan(kSsidLength)), kSsidMost);
    n.ssid.assign(reinterpret_cast<const char*>(e.data() + kSsid), ssid_length);
    n.wep = get_u32(e.subspan(kPrivacy)) != 0;
    // Read as signed so that negative levels sort below positive ones.
    n.signal = static_cast<std::int32_t>(get_u32(e.subspan(kSignal)));
    n.channel = channel_of_frequency(get_u32(e.subspan(kFrequency)));
    n.infrastructure = get_u32(e.subspan(kInfrastructure)) != 0;
    out.push_back(std::move(n));
    at += length;
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.signal > b.signal; });
  return out;
}

bool start_survey(DeviceExchange& device) {
  std::uint8_t none = 0;
  // A zero-length buffer, because the scan request carries no data.
  return device.request(kBssidListScanRequest, std::span(&none, 0));
}

std::optional<std::vector<SurveyedNetwork>> read_survey(DeviceExchange& device) {
  // 4 + 104 * 64 = 6660 bytes; the count in the first four bytes decides how many entries are
  // parsed.
  std::vector<std::uint8_t> answer(4 + kEntryBytes * kMostNetworks, 0);
  if (!device.request(kBssidListRequest, answer)) return std::nullopt;
  return parse_bssid_list(answer);
}

std::string bssid_text(const std::array<std::uint8_t, 6>& bssid) {
  // Holds 17 characters plus the terminator, as in 00:1A:2B:3C:4D:5E.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bssid[0], bssid[1], bssid[2], bssid[3], bssid[4],
                bssid[5]);
  return text;
}

}  // namespace applet
