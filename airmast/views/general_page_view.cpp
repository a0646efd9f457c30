/*
 * Builds the TabOne general page in two columns: identity and addressing on the left, WEP settings
 * and the two signal gauges on the right, with the Apply and Undo row below. Each edit is handed
 * to the page model, and most edits then call refresh, which rewrites every box, list, visibility
 * and enabled state from the model. The three address fields reach the model only when they read
 * without a bad field. take_addresses, given to the Apply and Undo row, reads all three again with
 * read(true) and stores them only if every one is good.
 */
#include "airmast/views/general_page_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "airmast/views/gradient_bar.h"
#include "airmast/views/ip_addr_edit.h"
#include "platform/ui/qt_text.h"

namespace airmast::views {

GeneralPageView::GeneralPageView(TabOne& page, platform::MessageBox& boxes, PageActions actions, QWidget* parent)
    : PageView(parent), page_(page) {
  auto* outer = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  outer->addLayout(columns);

  auto* identity = new QGroupBox(this);
  auto* left = new QGridLayout(identity);
  int row = 0;
  // Puts the label in column 0 and the control across columns 1 and 2, or in column 1 alone with
  // beside in column 2. It uses and advances the shared row counter, which is reset to 0 before
  // the right column is filled.
  const auto add = [&](QGridLayout* grid, std::string_view label, QWidget* control, QWidget* beside = nullptr) {
    // The label is parented to the control's own parent, the group box it sits in.
    grid->addWidget(make_label(label, control->parentWidget()), row, 0);
    grid->addWidget(control, row, 1, 1, beside ? 1 : 2);
    if (beside) grid->addWidget(beside, row, 2);
    ++row;
  };
  description_ = make_edit(static_cast<int>(TabOne::kDescriptionLimit), identity);
  add(left, "Description", description_);
  // The list stands where the read-only box stands until a record names the type.
  auto* type_place = new QWidget(identity);
  auto* type_layout = new QHBoxLayout(type_place);
  type_layout->setContentsMargins(0, 0, 0, 0);
  // Both the list and the read-only box are created. refresh shows exactly one of them, depending
  // on whether the model has a type index.
  type_ = make_list(kApTypeNames, type_place);
  type_box_ = new QLineEdit(type_place);
  type_box_->setReadOnly(true);
  type_box_->setToolTip(QStringLiteral("Type of Access Point or Bridge"));
  type_layout->addWidget(type_);
  type_layout->addWidget(type_box_);
  add(left, "Type", type_place);
  ip_ = new IpAddrEdit(boxes, true, identity);
  mask_ = new IpAddrEdit(boxes, true, identity);
  gateway_ = new IpAddrEdit(boxes, true, identity);
  add(left, "IP Address", ip_);
  add(left, "Subnet Mask", mask_);
  add(left, "Default Gateway", gateway_);
  ssid_ = make_edit(static_cast<int>(TabOne::kReceivedSsidLimit), identity);
  ssid_option_ = new QCheckBox(identity);
  add(left, "SSID", ssid_, ssid_option_);
  channel_ = make_number_list(1, 13, identity);
  add(left, "Default Channel", channel_);
  // Seventeen characters hold six two-digit pairs and five separators.
  mac_ = make_edit(17, identity);
  mac_->setReadOnly(true);
  add(left, "Ethernet MAC Address", mac_);
  left->setRowStretch(row, 1);
  columns->addWidget(identity, 1);

  auto* wep_group = new QGroupBox(this);
  auto* right = new QGridLayout(wep_group);
  row = 0;
  wep_ = make_list(kWepNames, wep_group);
  add(right, "WEP", wep_);
  generation_ = make_list(kGenerationNames, wep_group);
  add(right, "WEP Generation", generation_);
  passphrase_ = make_edit(static_cast<int>(TabOne::kPassphraseLimit), wep_group);
  add(right, "Passphrase", passphrase_);
  default_key_ = make_number_list(1, 4, wep_group);
  default_key_label_ = make_label("WEP Default Key", wep_group);
  // The default key row is placed by hand rather than through add, so its label is kept and can be
  // hidden along with the list.
  right->addWidget(default_key_label_, row, 0);
  right->addWidget(default_key_, row, 1, 1, 2);
  ++row;
  auto* key_grid = new QGridLayout;
  key_grid->setHorizontalSpacing(4);
  for (int i = 0; i < TabOne::kKeyBoxes; ++i) {
    QLineEdit* box = make_edit(2, wep_group);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
    box->setAlignment(Qt::AlignCenter);
    // Boxes fill five to a row; box 7, for example, lands at row 1, column 2.
    key_grid->addWidget(box, i / 5, i % 5);
    keys_[static_cast<std::size_t>(i)] = box;
    connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      page_.set_key_box(i, platform::std_text(text));
      refresh();
    });
  }
  right->addLayout(key_grid, row++, 0, 1, 3);
  link_label_ = make_label("Link Quality", wep_group);
  link_bar_ = new GradientBar(&page_.link_quality_bar(), wep_group);
  right->addWidget(link_label_, row, 0);
  right->addWidget(link_bar_, row++, 1, 1, 2);
  signal_label_ = make_label("Signal Strength", wep_group);
  signal_bar_ = new GradientBar(&page_.signal_strength_bar(), wep_group);
  right->addWidget(signal_label_, row, 0);
  right->addWidget(signal_bar_, row++, 1, 1, 2);
  right->setRowStretch(row, 1);
  columns->addWidget(wep_group, 1);

  // The row is given take_addresses, which returns false as soon as one address reads badly.
  outer->addWidget(apply_undo_row(actions, [this] { return take_addresses(); }));

  connect(description_, &QLineEdit::textEdited, this, [this](const QString& text) {
    page_.set_description(platform::std_text(text));
    refresh();
  });
  on_choice(type_, this, [this](int i) {
    page_.set_type_index(i);
    refresh();
  });
  // Wires one address field. Each edit reads it leniently with read(false) and stores it only when
  // bad_field is 0, so a half-typed address never reaches the model. No refresh follows, so the
  // field keeps what the user typed.
  const auto address = [page = &page_](IpAddrEdit* edit, void (TabOne::*set)(const Ipv4Bytes&)) {
    edit->on_edited([page, edit, set] {
      const auto read = edit->read(false);
      if (read.bad_field == 0) (page->*set)(read.bytes);
    });
  };
  address(ip_, &TabOne::set_ip_address);
  address(mask_, &TabOne::set_subnet_mask);
  address(gateway_, &TabOne::set_gateway);
  connect(ssid_, &QLineEdit::textEdited, this, [this](const QString& text) {
    page_.set_ssid(platform::std_text(text));
    refresh();
  });
  // The SSID option goes to the model without a refresh.
  connect(ssid_option_, &QCheckBox::clicked, this, [this](bool on) { page_.set_ssid_option(on); });
  on_choice(channel_, this, [this](int i) {
    page_.set_channel_index(i);
    refresh();
  });
  on_choice(wep_, this, [this](int i) {
    page_.set_wep_index(i);
    refresh();
  });
  on_choice(generation_, this, [this](int i) {
    page_.set_generation_index(i);
    refresh();
  });
  connect(passphrase_, &QLineEdit::textEdited, this, [this](const QString& text) {
    page_.set_passphrase(platform::std_text(text));
    refresh();
  });
  on_choice(default_key_, this, [this](int i) {
    page_.set_default_key_index(i);
    refresh();
  });
  refresh();
}

bool GeneralPageView::take_addresses() {
  // Pairs each field with its setter, so both loops walk the same order.
  const std::array<std::pair<IpAddrEdit*, void (TabOne::*)(const Ipv4Bytes&)>, 3> fields{{
      {ip_, &TabOne::set_ip_address}, {mask_, &TabOne::set_subnet_mask}, {gateway_, &TabOne::set_gateway}}};
  std::array<Ipv4Bytes, 3> taken{};
  // All three are read strictly before any setter runs. The first bad one returns false, so the
  // model never receives only part of the set.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto read = fields[i].first->read(true);
    if (read.bad_field != 0) return false;
    taken[i] = read.bytes;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) (page_.*fields[i].second)(taken[i]);
  return true;
}

void GeneralPageView::refresh() {
  const bool on = page_.enabled();
  put_text(description_, page_.description());
  description_->setEnabled(on);
  const bool typed = page_.type_index().has_value();
  put_index(type_, page_.type_index());
  type_->setVisible(typed);
  type_->setEnabled(on && typed);
  type_box_->setVisible(!typed);
  for (auto [edit, bytes] : {std::pair{ip_, page_.ip_address()}, std::pair{mask_, page_.subnet_mask()},
                             std::pair{gateway_, page_.gateway()}}) {
    // The user's half-typed address stays while the field has the focus.
    if (!edit->hasFocus()) edit->set_address(bytes);
    edit->setEnabled(on);
  }
  put_text(ssid_, page_.ssid());
  ssid_->setEnabled(on);
  ssid_option_->setChecked(page_.ssid_option());
  ssid_option_->setEnabled(on);
  put_index(channel_, page_.channel_index());
  // The channel list also needs the model's channel_enabled.
  channel_->setEnabled(on && page_.channel_enabled());
  put_text(mac_, page_.mac_text());
  mac_->setEnabled(on);
  put_index(wep_, page_.wep_index());
  wep_->setEnabled(on);
  // Generation and default key are enabled when either the passphrase or the key boxes are on.
  const bool wep_on = page_.passphrase_enabled() || page_.keys_enabled();
  put_index(generation_, page_.generation_index());
  generation_->setEnabled(wep_on);
  put_text(passphrase_, page_.passphrase_box());
  passphrase_->setEnabled(page_.passphrase_enabled());
  put_index(default_key_, page_.default_key_index());
  default_key_->setVisible(page_.default_key_shown());
  default_key_label_->setVisible(page_.default_key_shown());
  default_key_->setEnabled(wep_on);
  for (int i = 0; i < TabOne::kKeyBoxes; ++i) {
    QLineEdit* box = keys_[static_cast<std::size_t>(i)];
    put_text(box, page_.key_box(i));
    box->setEnabled(page_.keys_enabled());
    // Boxes past visible_key_boxes are hidden but are still filled from the model.
    box->setVisible(i < page_.visible_key_boxes());
  }
  const bool gauges = page_.gauges_shown();
  link_label_->setVisible(gauges);
  link_bar_->setVisible(gauges);
  signal_label_->setVisible(gauges);
  signal_bar_->setVisible(gauges);
  link_bar_->update();
  signal_bar_->update();
  // Apply and Undo follow buttons_enabled rather than the page's enabled state.
  enable_apply_undo(page_.buttons_enabled());
}

}  // namespace airmast::views
