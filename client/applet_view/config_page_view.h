#pragma once
// The configuration page's window: profile names, network name, type,
// channel, rate and power saving, bound to applet::ConfigPage.

#include "client/applet/config_page.h"
#include "client/applet_view/page_view.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QCheckBox;

namespace applet_view {

class ConfigPageView final : public PageView {
 public:
  ConfigPageView(applet::ConfigPage& page, const client::Resources& resources, QWidget* parent = nullptr);

 protected:
  void draw() override;
  QWidget* field_widget(int field) override;

 private:
  void name_entered();

  applet::ConfigPage& page_;
  QComboBox* profile_;
  QLineEdit* ssid_;
  QComboBox* network_type_;
  QSpinBox* channel_;
  QComboBox* rate_;
  QCheckBox* power_save_;
  QStringList network_types_;  // every entry the template offers
};

}  // namespace applet_view
