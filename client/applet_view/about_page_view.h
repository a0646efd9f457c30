#pragma once
// The About page's window: maker, product, the applet's version, and the
// driver's and firmware's versions and the adapter's address as the driver
// gives them. Bound to applet::AboutPage.

#include "client/applet/about_page.h"
#include "client/applet_view/page_view.h"

namespace applet_view {

class AboutPageView final : public PageView {
 public:
  AboutPageView(applet::AboutPage& page, const client::Resources& resources, QWidget* parent = nullptr);

 protected:
  void draw() override;

 private:
  applet::AboutPage& page_;
};

}  // namespace applet_view
