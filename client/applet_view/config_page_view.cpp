/*
 * Binds the configuration page's controls to applet::ConfigPage in both directions. The
 * constructor looks up each control by its template name, caps text lengths and connects the
 * user's signals to page setters. draw() pushes the page's settings back into the controls. A
 * control the template lacks leaves its pointer null, and each use checks for that. Signals raised
 * while drawing() is true come from draw() itself and are dropped, so a redraw never echoes back
 * into the model as an edit.
 */
#include "client/applet_view/config_page_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace applet_view {

ConfigPageView::ConfigPageView(applet::ConfigPage& page, const client::Resources& resources, QWidget* parent)
    : PageView(page, resources, parent), page_(page) {
  const auto& c = controls();
  profile_ = c.get<QComboBox>("profile");
  ssid_ = c.get<QLineEdit>("ssid");
  network_type_ = c.get<QComboBox>("network_type");
  channel_ = c.get<QSpinBox>("channel");
  rate_ = c.get<QComboBox>("rate");
  power_save_ = c.get<QCheckBox>("power_save");

  if (profile_) {
    // A name typed here that no profile has yet starts a new profile.
    profile_->setEditable(true);
    // NoInsert keeps typed text out of the list; the list is rebuilt only from the page's profile
    // names in draw().
    profile_->setInsertPolicy(QComboBox::NoInsert);
    profile_->lineEdit()->setMaxLength(static_cast<int>(applet::kMaxProfileTextBytes));
    connect(profile_, &QComboBox::activated, this, [this](int index) {
      if (!drawing()) page_.select_profile(index);
    });
    // A typed name is reported only when editing finishes (Enter or leaving the field), so a
    // half-typed name never reaches the page key by key.
    connect(profile_->lineEdit(), &QLineEdit::editingFinished, this, [this] { name_entered(); });
  }
  if (ssid_) {
    ssid_->setMaxLength(static_cast<int>(applet::kMaxSsidBytes));
    // textEdited fires only for the user's edits, not for setText, so this handler needs no
    // drawing() check.
    connect(ssid_, &QLineEdit::textEdited, this,
            [this](const QString& text) { page_.set_ssid(platform::std_text(text)); });
  }
  if (network_type_) {
    // Keeps the template's full list, so draw() can trim items and later restore them as the page
    // offers fewer or more choices.
    for (int i = 0; i < network_type_->count(); ++i) network_types_ << network_type_->itemText(i);
    connect(network_type_, &QComboBox::activated, this, [this](int choice) {
      if (!drawing()) page_.set_network_type_choice(choice);
    });
  }
  if (channel_) {
    // valueChanged also fires for programmatic changes, including clamping by setRange, hence the
    // drawing() check.
    connect(channel_, &QSpinBox::valueChanged, this, [this](int channel) {
      if (!drawing()) page_.set_channel(channel);
    });
  }
  if (rate_) {
    connect(rate_, &QComboBox::activated, this, [this](int choice) {
      if (!drawing()) page_.set_rate_choice(choice);
    });
  }
  if (power_save_) {
    connect(power_save_, &QCheckBox::toggled, this, [this](bool on) {
      if (!drawing()) page_.set_power_save(on);
    });
  }
  on_click("defaults", [this] { page_.reset_defaults(); });
  show_model();
}

// Retyping the selected profile's own name is not a new entry. With names {"Home","Office"} and
// Office selected, finishing on "Office" returns here, while "Lab" goes to enter_profile_name.
void ConfigPageView::name_entered() {
  if (drawing()) return;
  const QString typed = profile_->currentText();
  const int selected = page_.selected_profile();
  const auto& names = page_.profile_names();
  if (selected >= 0 && selected < static_cast<int>(names.size()) &&
      platform::qt_text(names[static_cast<std::size_t>(selected)]) == typed) {
    return;
  }
  page_.enter_profile_name(platform::std_text(typed));
}

void ConfigPageView::draw() {
  const applet::NetworkSettings& s = page_.settings();
  if (profile_) {
    QStringList names;
    for (const auto& name : page_.profile_names()) names << platform::qt_text(name);
    QStringList shown;
    for (int i = 0; i < profile_->count(); ++i) shown << profile_->itemText(i);
    // The list is cleared and refilled only when the names differ, since clear() also resets the
    // current index and the edit text.
    if (shown != names) {
      const QSignalBlocker quiet(profile_);
      profile_->clear();
      profile_->addItems(names);
    }
    const QSignalBlocker quiet(profile_);
    profile_->setCurrentIndex(page_.selected_profile());
    // A focused line edit is left alone, so a redraw does not overwrite what the user is typing.
    if (!profile_->lineEdit()->hasFocus()) put_text(profile_->lineEdit(), platform::qt_text(s.profile_name));
  }
  put_text(ssid_, platform::qt_text(s.ssid));
  if (network_type_) {
    const QSignalBlocker quiet(network_type_);
    // Suppose the template has 4 types and the page offers 2: the last two items are removed.
    // Offering 3 later re-adds the third from network_types_. The list never grows past the
    // template's count.
    const int offered = page_.network_type_choices();
    while (network_type_->count() > offered) network_type_->removeItem(network_type_->count() - 1);
    while (network_type_->count() < offered && network_type_->count() < network_types_.size()) {
      network_type_->addItem(network_types_[network_type_->count()]);
    }
    network_type_->setCurrentIndex(s.network_type_choice);
  }
  if (channel_) {
    const QSignalBlocker quiet(channel_);
    // The range goes in before the value, so setValue is clamped to the page's current channel
    // range.
    channel_->setRange(page_.channels().first, page_.channels().last);
    channel_->setValue(s.channel);
    channel_->setEnabled(page_.channel_enabled());
  }
  if (rate_) {
    const QSignalBlocker quiet(rate_);
    rate_->setCurrentIndex(s.rate_choice);
  }
  if (power_save_) {
    const QSignalBlocker quiet(power_save_);
    // Only a choice of 1 checks the box; any other value clears it.
    power_save_->setChecked(s.power_save_choice == 1);
  }
}

// Lets PageView refocus a field the model rejected; a field without a control here gives nullptr.
QWidget* ConfigPageView::field_widget(int field) {
  switch (field) {
    case applet::ConfigPage::kProfileName: return profile_;
    case applet::ConfigPage::kSsid: return ssid_;
    default: return nullptr;
  }
}

}  // namespace applet_view
