/*
 * Turns views into PNG files: page_shots pairs the six tabs of a PageStack with their file names,
 * and save_view_screenshots writes any list of named widgets into a folder, reporting the paths it
 * could not write.
 */
#include "airmast/views/view_screenshots.h"

#include <QDir>

#include "airmast/views/page_stack.h"
#include "platform/ui/screenshot.h"

namespace airmast::views {

std::vector<ViewShot> page_shots(PageStack& stack) {
  static const char* const kNames[] = {"page_general",  "page_radius_dhcp", "page_mac_filter",
                                       "page_stations", "page_options",     "page_firmware"};
  std::vector<ViewShot> shots;
  // The names follow tab order, so kNames[tab] names stack.page(tab) for tabs 0 to 5.
  for (int tab = 0; tab < 6; ++tab) shots.push_back({QString::fromLatin1(kNames[tab]), stack.page(tab)});
  return shots;
}

QStringList save_view_screenshots(const std::vector<ViewShot>& shots, const QString& folder) {
  QStringList failed;
  QDir().mkpath(folder);
  for (const auto& shot : shots) {
    const QString path = QDir(folder).filePath(shot.name + QStringLiteral(".png"));
    // A null widget counts as a failure, like a failed save, so an empty result means every
    // picture was written.
    if (!shot.widget || !platform::save_screenshot(*shot.widget, path)) failed << path;
  }
  return failed;
}

}  // namespace airmast::views
