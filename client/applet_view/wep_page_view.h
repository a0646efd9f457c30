#pragma once
// The WEP page's window: WEP on or off, key length, keys from a pass phrase
// or typed as text or hexadecimal, the key frames are sent with; key fields
// stay masked until typed into. Bound to applet::WepPage.

#include <array>

#include "client/applet/wep_page.h"
#include "client/applet_view/page_view.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace applet_view {

class WepPageView final : public PageView {
 public:
  WepPageView(applet::WepPage& page, const client::Resources& resources, QWidget* parent = nullptr);

 protected:
  void draw() override;
  QWidget* field_widget(int field) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  applet::WepPage& page_;
  QCheckBox* enable_;
  QButtonGroup* key_length_;
  QButtonGroup* entry_;
  QButtonGroup* format_;
  QButtonGroup* default_key_;
  // The four keys, then the pass phrase: the page's field numbers.
  std::array<QLineEdit*, applet::WepPage::kFieldCount> fields_{};
};

}  // namespace applet_view
