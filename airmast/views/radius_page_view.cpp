/*
 * Builds the RADIUS/DHCP page's controls in two group boxes and ties each one to a field of the
 * page's values through member pointers. Typed input flows into page_.edit() as it happens.
 * Numbers and the secret go in on every keystroke, an address only once all four of its fields
 * read cleanly, and a combo choice goes in and then calls refresh(). refresh() runs the other way:
 * it copies page_.values() into every control and sets which controls are enabled from the page's
 * enable queries. The numbers_ and addresses_ tables, filled once in the constructor, drive the
 * wiring, refresh() and take_addresses() alike.
 */
#include "airmast/views/radius_page_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "airmast/views/ip_addr_edit.h"
#include "platform/ui/qt_text.h"

namespace airmast::views {

namespace {

// Digits only; what range a number must keep is the page's check.
QLineEdit* number_edit(QWidget* parent, int digits) {
  auto* edit = make_edit(digits, parent);
  // The pattern also admits empty text. The handlers then store 0, because QString::toInt returns
  // 0 for text that is not a number. Parenting the validator to the edit ties its lifetime to the
  // edit.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

}  // namespace

RadiusPageView::RadiusPageView(TabTwo& page, platform::MessageBox& boxes, PageActions actions, QWidget* parent)
    : PageView(parent), page_(page) {
  auto* outer = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  outer->addLayout(columns);

  auto* radius = new QGroupBox(this);
  auto* left = new QGridLayout(radius);
  left->setVerticalSpacing(3);
  int row = 0;
  // Captures row by reference, so each call lands on the next free row of whichever grid it is
  // given; row is reset to 0 before the right-hand grid is filled.
  const auto add = [&row](QGridLayout* grid, QWidget* parent, std::string_view label, QWidget* control) {
    grid->addWidget(make_label(label, parent), row, 0);
    grid->addWidget(control, row, 1);
    ++row;
  };
  // All numbers go into the left grid. Recording the edit with its member pointer in numbers_ lets
  // the wiring loop and refresh() handle every number the same way.
  const auto add_number = [&](std::string_view label, int TabTwo::Values::*field, int digits = 5) {
    QLineEdit* edit = number_edit(radius, digits);
    numbers_.push_back({edit, field});
    add(left, radius, label, edit);
  };
  // An address is stored either through field (pass stays -1) or, for the pass-through rows,
  // through the pass_ip slot given by pass with a null field; address_of() and refresh() both
  // branch on pass >= 0.
  const auto add_address = [&](QGridLayout* grid, QWidget* parent, std::string_view label,
                               Ipv4Bytes TabTwo::Values::*field, int pass = -1) {
    auto* edit = new IpAddrEdit(boxes, true, parent);
    addresses_.push_back({edit, field, pass});
    add(grid, parent, label, edit);
  };
  radius_use_ = make_list(kUseNames, radius);
  add(left, radius, "RADIUS Server Use", radius_use_);
  secret_ = make_edit(32, radius);
  add(left, radius, "Shared Secret", secret_);
  add_address(left, radius, "RADIUS Server", &TabTwo::Values::radius_server);
  add_address(left, radius, "Accounting Server", &TabTwo::Values::accounting_server);
  add_number("Tx Period", &TabTwo::Values::tx_period);
  add_number("ReauthMax", &TabTwo::Values::reauth_max);
  add_number("Quiet Period", &TabTwo::Values::quiet_period);
  reauth_enabled_ = make_list(kUseNames, radius);
  add(left, radius, "ReAuthEnabled", reauth_enabled_);
  add_number("ReAuth Period", &TabTwo::Values::reauth_period);
  add_number("MaxReq", &TabTwo::Values::max_req);
  add_number("Supplicant Timeout", &TabTwo::Values::supplicant_timeout);
  add_number("Server Timeout", &TabTwo::Values::server_timeout);
  // Kept outside numbers_ because idle_timeout is read with toLongLong. Ten digits can exceed an
  // int: for example, 9999999999 is larger than 2147483647.
  idle_timeout_ = number_edit(radius, 10);
  add(left, radius, "Idle Timeout", idle_timeout_);
  default_value_ = make_button("Default Value", radius);
  // The button gets a row of its own, under the controls column and right-aligned.
  left->addWidget(default_value_, row++, 1, Qt::AlignRight);
  columns->addWidget(radius, 1);

  auto* others = new QGroupBox(this);
  auto* right = new QGridLayout(others);
  right->setVerticalSpacing(3);
  // Restart the shared counter so the right-hand grid begins at its top row.
  row = 0;
  // These three have a null field. In refresh() they match none of the field comparisons and have
  // pass >= 0, so their enabled state is just the page's buttons_enabled().
  add_address(right, others, "Pass IP 1", nullptr, 0);
  add_address(right, others, "Pass IP 2", nullptr, 1);
  add_address(right, others, "Pass IP 3", nullptr, 2);
  sms_use_ = make_list(kUseNames, others);
  add(right, others, "SMS Server Use", sms_use_);
  add_address(right, others, "SMS Server IP", &TabTwo::Values::sms_server);
  dhcp_use_ = make_list(kUseNames, others);
  add(right, others, "DHCP Server Use", dhcp_use_);
  add_address(right, others, "Begin IP Address", &TabTwo::Values::dhcp_begin);
  add_address(right, others, "End IP Address", &TabTwo::Values::dhcp_end);
  add_address(right, others, "DNS Server IP", &TabTwo::Values::dns_server);
  // The lease takes a row of its own below its label: three boxes with their units.
  right->addWidget(make_label("Lease Duration", others), row++, 0, 1, 2);
  auto* lease = new QWidget(others);
  auto* lease_row = new QHBoxLayout(lease);
  lease_row->setContentsMargins(0, 0, 0, 0);
  lease_row->setSpacing(4);
  // The order days, hours, minutes fixes the index into lease_, and it must match the lease array
  // that refresh() builds from the values.
  const std::array<std::pair<const char*, int TabTwo::Values::*>, 3> lease_parts{{
      {"days", &TabTwo::Values::lease_days},
      {"hours", &TabTwo::Values::lease_hours},
      {"minutes", &TabTwo::Values::lease_minutes}}};
  for (std::size_t i = 0; i < lease_parts.size(); ++i) {
    auto* spin = new QSpinBox(lease);
    // The page's check names a number out of its range; the box only keeps it a number.
    spin->setRange(0, 99999);
    spin->setMinimumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 26);
    lease_[i] = spin;
    lease_row->addWidget(spin);
    lease_row->addWidget(make_label(lease_parts[i].first, lease));
    const auto field = lease_parts[i].second;
    // Each step of the spin box writes straight into the edit values; the range check runs only
    // once editing finishes.
    connect(spin, &QSpinBox::valueChanged, this, [this, field](int value) { page_.edit().*field = value; });
    connect(spin, &QSpinBox::editingFinished, this, [this] { page_.check(); });
  }
  lease_row->addStretch();
  right->addWidget(lease, row++, 0, 1, 2);
  // The empty row after the lease takes the spare height, so the rows above stay packed at the
  // top.
  right->setRowStretch(row, 1);
  columns->addWidget(others, 1);

  // The row is given take_addresses as its callback, which returns false when an enabled address
  // fails to read.
  outer->addWidget(apply_undo_row(actions, [this] { return take_addresses(); }));

  for (const auto& number : numbers_) {
    // textEdited fires only on user edits, not on the text refresh() sets, so refreshing never
    // writes back into the edit values.
    connect(number.edit, &QLineEdit::textEdited, this,
            [this, field = number.field](const QString& text) { page_.edit().*field = text.toInt(); });
  }
  connect(idle_timeout_, &QLineEdit::textEdited, this,
          [this](const QString& text) { page_.edit().idle_timeout = text.toLongLong(); });
  connect(secret_, &QLineEdit::textEdited, this,
          [this](const QString& text) { page_.edit().secret = platform::std_text(text); });
  for (const auto& address : addresses_) {
    // read(false) reports without a message box. A half-typed address, such as "10.1..", leaves
    // the stored address as it was until every field is valid.
    address.edit->on_edited([this, address] {
      const auto read = address.edit->read(false);
      if (read.bad_field == 0) address_of(address) = read.bytes;
    });
  }
  // Each use choice stores its index and then refreshes at once, because the enable queries that
  // refresh() asks depend on these choices.
  const auto use_list = [this](QComboBox* combo, std::optional<int> TabTwo::Values::*field) {
    on_choice(combo, this, [this, field](int i) {
      page_.edit().*field = i;
      refresh();
    });
  };
  use_list(radius_use_, &TabTwo::Values::radius_use);
  use_list(reauth_enabled_, &TabTwo::Values::reauth_enabled);
  use_list(sms_use_, &TabTwo::Values::sms_use);
  use_list(dhcp_use_, &TabTwo::Values::dhcp_use);
  // Refresh after resetting so the controls show the default values and the enable states they
  // imply.
  on_click(default_value_, this, [this] {
    page_.default_value();
    refresh();
  });
  refresh();
}

Ipv4Bytes& RadiusPageView::address_of(const Address& a) {
  // Returns a reference into page_.edit(), so assigning through it changes the page's edit values
  // directly.
  return a.pass >= 0 ? page_.edit().pass_ip[static_cast<std::size_t>(a.pass)] : page_.edit().*a.field;
}

bool RadiusPageView::take_addresses() {
  // Runs in two passes. Every enabled address is read, with its error box shown, before any is
  // stored. If Pass IP 2 is bad, the read stops there and returns false, and even a good RADIUS
  // Server is not written.
  std::vector<Ipv4Bytes> taken;
  for (const auto& address : addresses_) {
    if (!address.edit->isEnabled()) continue;
    const auto read = address.edit->read(true);
    if (read.bad_field != 0) return false;
    taken.push_back(read.bytes);
  }
  std::size_t i = 0;
  for (const auto& address : addresses_) {
    // i advances only for enabled controls, as in the first pass, so taken[i] lines up with the
    // control it came from.
    if (address.edit->isEnabled()) address_of(address) = taken[i++];
  }
  return true;
}

void RadiusPageView::refresh() {
  const TabTwo::Values& v = page_.values();
  const bool on = page_.buttons_enabled();
  // Every control depends on buttons_enabled. The RADIUS and DHCP groups are further narrowed by
  // their own queries.
  const bool radius = on && page_.radius_group_enabled();
  const bool dhcp = on && page_.dhcp_group_enabled();
  put_index(radius_use_, v.radius_use);
  radius_use_->setEnabled(on);
  put_index(reauth_enabled_, v.reauth_enabled);
  reauth_enabled_->setEnabled(radius);
  put_index(sms_use_, v.sms_use);
  sms_use_->setEnabled(on);
  put_index(dhcp_use_, v.dhcp_use);
  dhcp_use_->setEnabled(on);
  put_text(secret_, v.secret);
  secret_->setEnabled(radius);
  for (const auto& number : numbers_) {
    put_text(number.edit, std::to_string(v.*number.field));
    const bool reauth = number.field == &TabTwo::Values::reauth_period;
    // ReAuth Period has its own query instead of the RADIUS group state. All other numbers follow
    // the group state.
    number.edit->setEnabled(reauth ? on && page_.reauth_period_enabled() : radius);
  }
  put_text(idle_timeout_, std::to_string(v.idle_timeout));
  idle_timeout_->setEnabled(radius);
  default_value_->setEnabled(radius);
  for (const auto& address : addresses_) {
    const Ipv4Bytes& bytes = address.pass >= 0 ? v.pass_ip[static_cast<std::size_t>(address.pass)] : v.*address.field;
    // A focused address keeps what the user is typing, since its partial text may not yet be
    // stored.
    if (!address.edit->hasFocus()) address.edit->set_address(bytes);
    // RADIUS and accounting servers follow the RADIUS group, the SMS server follows its own query,
    // DHCP begin, end and DNS follow the DHCP group, and pass-through rows keep on.
    bool enabled = on;
    if (address.field == &TabTwo::Values::radius_server || address.field == &TabTwo::Values::accounting_server) {
      enabled = radius;
    } else if (address.field == &TabTwo::Values::sms_server) {
      enabled = on && page_.sms_server_enabled();
    } else if (address.pass < 0) {
      enabled = dhcp;
    }
    address.edit->setEnabled(enabled);
  }
  const std::array<int, 3> lease{v.lease_days, v.lease_hours, v.lease_minutes};
  for (std::size_t i = 0; i < lease.size(); ++i) {
    // Blocking valueChanged keeps setValue from running the lambda that writes back into
    // page_.edit().
    const QSignalBlocker quiet(lease_[i]);
    lease_[i]->setValue(lease[i]);
    lease_[i]->setEnabled(dhcp);
  }
  enable_apply_undo(on);
}

}  // namespace airmast::views
