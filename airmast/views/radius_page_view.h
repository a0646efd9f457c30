#pragma once
// The RADIUS and DHCP page (TabTwo): 802.1X through a RADIUS server, the
// pass-through addresses, the SMS server and the DHCP server with its lease.

#include <array>
#include <vector>

#include "airmast/pages/tab_two.h"
#include "airmast/views/view_widgets.h"

class QSpinBox;

namespace airmast::views {

class IpAddrEdit;

class RadiusPageView final : public PageView {
 public:
  RadiusPageView(TabTwo& page, platform::MessageBox& boxes, PageActions actions, QWidget* parent = nullptr);
  void refresh() override;
  QString tab_title() const override { return QStringLiteral("RADIUS/DHCP"); }

  // Every address control into the page, each read with its errors shown.
  bool take_addresses();

  QComboBox* dhcp_use() const { return dhcp_use_; }
  QSpinBox* lease_box(int i) const { return lease_[static_cast<std::size_t>(i)]; }

 private:
  struct Number {
    QLineEdit* edit;
    int TabTwo::Values::*field;
  };
  struct Address {
    IpAddrEdit* edit;
    Ipv4Bytes TabTwo::Values::*field;
    int pass = -1;  // 0..2 for the pass-through addresses
  };
  Ipv4Bytes& address_of(const Address& a);
  void after_edit();

  TabTwo& page_;
  QComboBox *radius_use_, *reauth_enabled_, *sms_use_, *dhcp_use_;
  QLineEdit* secret_;
  QLineEdit* idle_timeout_;
  QPushButton* default_value_;
  std::vector<Number> numbers_;
  std::vector<Address> addresses_;
  std::array<QSpinBox*, 3> lease_{};
};

}  // namespace airmast::views
