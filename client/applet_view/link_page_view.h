#pragma once
// The link status page's window: the link, quality and signal with their
// bars, rate, channel and traffic, refreshed while the page is shown, and
// the radio and restart buttons. Bound to applet::LinkPage.

#include "client/applet/link_page.h"
#include "client/applet_view/page_view.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace applet_view {

class LinkPageView final : public PageView {
 public:
  LinkPageView(applet::LinkPage& page, const client::Resources& resources, QWidget* parent = nullptr);

 protected:
  void draw() override;

 private:
  applet::LinkPage& page_;
  QLabel* link_state_;
  QLabel* quality_;
  QLabel* signal_;
  QProgressBar* quality_bar_;
  QProgressBar* signal_bar_;
  QLabel* rate_;
  QLabel* channel_;
  QLabel* sent_;
  QLabel* received_;
  QPushButton* radio_;
  QPushButton* restart_;
};

// The rate as a user reads it: 5 stands for 5.5 Mbit/s; nothing when unknown.
QString rate_text(int rate);

}  // namespace applet_view
