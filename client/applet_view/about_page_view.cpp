/*
 * Shows an AboutPage in the labels of the page's template. The icon is set once in the
 * constructor, and draw copies the maker, product, applet version and driver-reported values into
 * their labels.
 */
#include "client/applet_view/about_page_view.h"

#include <QLabel>

namespace applet_view {

namespace {
constexpr std::uint32_t kProgramIcon = 128;
}

AboutPageView::AboutPageView(applet::AboutPage& page, const client::Resources& resources, QWidget* parent)
    : PageView(page, resources, parent), page_(page) {
  if (auto* icon = controls().get<QLabel>("program_icon"); icon && resources.icon(kProgramIcon)) {
    icon->setPixmap(platform::icon_pixmap(*resources.icon(kProgramIcon)));
  }
  show_model();
}

void AboutPageView::draw() {
  // A label missing from the template is skipped; text is set as plain text so it is not read as
  // rich text.
  const auto put = [this](const char* name, const std::string& text) {
    if (auto* label = controls().get<QLabel>(name)) {
      label->setTextFormat(Qt::PlainText);
      label->setText(platform::qt_text(text));
    }
  };
  put("maker", page_.maker());
  put("product", page_.product());
  put("applet_version", page_.applet_version());
  const applet::AboutValues& v = page_.values();
  put("driver_version", v.driver_version);
  put("driver_date", v.driver_date);
  put("firmware_version", v.firmware_version);
  put("mac_address", v.mac_address);
}

}  // namespace applet_view
