#pragma once
// The general page (TabOne): identity, addresses, channel and WEP, and the
// link gauges of a slave bridge.

#include <array>

#include "airmast/pages/tab_one.h"
#include "airmast/views/view_widgets.h"

class QCheckBox;

namespace airmast::views {

class GradientBar;
class IpAddrEdit;

class GeneralPageView final : public PageView {
 public:
  GeneralPageView(TabOne& page, platform::MessageBox& boxes, PageActions actions, QWidget* parent = nullptr);
  void refresh() override;
  QString tab_title() const override { return QStringLiteral("General"); }

  // The three address controls into the page, each read with its errors
  // shown; false at the first bad field (nothing of the page is taken).
  bool take_addresses();

  IpAddrEdit* ip_address() const { return ip_; }
  IpAddrEdit* subnet_mask() const { return mask_; }
  IpAddrEdit* gateway() const { return gateway_; }
  QLineEdit* ssid() const { return ssid_; }
  QComboBox* channel() const { return channel_; }
  QComboBox* wep() const { return wep_; }
  QLineEdit* key_box(int i) const { return keys_[static_cast<std::size_t>(i)]; }

 private:
  TabOne& page_;
  QLineEdit* description_;
  QComboBox* type_;
  QLineEdit* type_box_;
  IpAddrEdit *ip_, *mask_, *gateway_;
  QLineEdit* ssid_;
  QCheckBox* ssid_option_;
  QComboBox* channel_;
  QLineEdit* mac_;
  QComboBox* wep_;
  QComboBox* generation_;
  QLineEdit* passphrase_;
  QComboBox* default_key_;
  QLabel* default_key_label_;
  std::array<QLineEdit*, TabOne::kKeyBoxes> keys_{};
  QLabel *link_label_, *signal_label_;
  GradientBar *link_bar_, *signal_bar_;
};

}  // namespace airmast::views
