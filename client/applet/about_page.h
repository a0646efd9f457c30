#pragma once
// The About page: maker, product, the applet's build date and version, and
// what the driver says of itself: its version and build date, the
// firmware's version and the adapter's address. A value the driver does not
// give shows "Unknown".

#include <string>

#include "client/applet/page_model.h"

namespace applet {

inline constexpr const char* kMakerName = "Corvane Systems Corporation";
inline constexpr const char* kProductName = "Quillon Wireless LAN";
inline constexpr const char* kAppletBuildDate = "Dec 10 2001";
inline constexpr const char* kAppletVersion = "1.07.29";

struct AboutValues {
  std::string driver_version;
  std::string driver_date;
  std::string firmware_version;
  std::string mac_address;
};

// One exchange with the adapter; each value preset to `unknown`.
AboutValues query_about_values(DeviceAccess& device, std::string_view wanted_description, const std::string& unknown);

class AboutPage final : public PageModel {
 public:
  explicit AboutPage(AppletContext& context);

  PageId id() const override { return PageId::kAbout; }
  std::uint32_t template_id() const override;

  void activate() override { refresh(); }
  void refresh();

  std::string maker() const { return kMakerName; }
  std::string product() const { return kProductName; }
  std::string applet_version() const;  // "Version 1.07.29, Dec 10 2001"
  const AboutValues& values() const { return values_; }

 private:
  AboutValues values_;
};

}  // namespace applet
