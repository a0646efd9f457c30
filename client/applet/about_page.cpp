/*
 * Reads what the driver reports about itself through one device exchange and turns each answer
 * into display text. The About page model stores those texts and signals a change on refresh.
 * query_about_values presets every field to the caller's unknown text and overwrites a field only
 * when its request succeeds with a real value.
 */
#include "client/applet/about_page.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "drivers/core/oids.h"

namespace applet {
namespace {

constexpr std::uint32_t IDS_UNKNOWN = 16415;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::size_t kDateBytes = 80;

}  // namespace

AboutValues query_about_values(DeviceAccess& device, std::string_view wanted_description, const std::string& unknown) {
  AboutValues v{unknown, unknown, unknown, unknown};
  DeviceExchange exchange(device, wanted_description);
  char text[64];

  std::array<std::uint8_t, 4> version{};
  // The buffer is preset to kNone, so a request that succeeds but leaves the buffer unchanged
  // still counts as no answer.
  put_u32(version, kNone);
  if (exchange.request(OID_GEN_VENDOR_DRIVER_VERSION, version) && get_u32(version) != kNone) {
    const std::uint32_t x = get_u32(version);
    // Prints bytes 2, 1 and 0 of the number, high to low: 0x00010203 gives "1.02.03".
    std::snprintf(text, sizeof text, "%u.%02u.%02u", x >> 16 & 0xFF, x >> 8 & 0xFF, x & 0xFF);
    v.driver_version = text;
  }

  std::array<std::uint8_t, kDateBytes> date{};
  // The buffer starts out holding the unknown text, cut to 79 bytes. Only the first 79 bytes go to
  // the request, which keeps the last byte free for the terminator.
  std::memcpy(date.data(), v.driver_date.data(), std::min(v.driver_date.size(), date.size() - 1));
  if (exchange.request(OID_PRIV_DRIVER_DATE, std::span(date).first(date.size() - 1))) {
    date.back() = 0;
    v.driver_date = reinterpret_cast<const char*>(date.data());
  }

  put_u32(version, kNone);
  if (exchange.request(OID_PRIV_FIRMWARE_VERSION, version) && get_u32(version) != kNone) {
    const std::uint32_t x = get_u32(version);
    std::snprintf(text, sizeof text, "%u.%02u.%02u.%02u", x >> 16 & 0xFF, x >> 8 & 0xFF, x & 0xFF, x >> 24 & 0xFF);
    v.firmware_version = text;
  }

  std::array<std::uint8_t, 6> mac{};
  if (exchange.request(OID_802_3_CURRENT_ADDRESS, mac)) {
    std::snprintf(text, sizeof text, "%02X.%02X.%02X.%02X.%02X.%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    v.mac_address = text;
  }
  return v;
}

AboutPage::AboutPage(AppletContext& context) : PageModel(context) {}

std::uint32_t AboutPage::template_id() const { return context_.orientation == Orientation::kPortrait ? 270 : 266; }

std::string AboutPage::applet_version() const {
  return std::string("Version ") + kAppletVersion + ", " + kAppletBuildDate;
}

void AboutPage::refresh() {
  values_ = query_about_values(context_.device, context_.identity.wanted_description, context_.text(IDS_UNKNOWN));
  emit(PageEvent::Kind::kChanged);
}

}  // namespace applet
