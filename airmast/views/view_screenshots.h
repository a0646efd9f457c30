#pragma once
// Pictures of the views for the documentation and for looking at them
// without a display: each page of a PageStack and any dialog, as PNG files.

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace airmast::views {

class PageStack;

struct ViewShot {
  QString name;  // the file's name without ".png"
  QWidget* widget;
};

// The six pages: "page_general", "page_radius_dhcp", "page_mac_filter",
// "page_stations", "page_options", "page_firmware".
std::vector<ViewShot> page_shots(PageStack& stack);
// Writes each shot as `folder`/name.png (the folder is made when missing);
// returns the paths that could not be written.
QStringList save_view_screenshots(const std::vector<ViewShot>& shots, const QString& folder);

}  // namespace airmast::views
