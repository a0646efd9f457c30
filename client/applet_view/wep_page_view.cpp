/*
 * Binds the WEP page's controls to applet::WepPage in both directions. User actions on the
 * checkbox, the radio groups and the five line edits become calls on the page model, while draw()
 * repaints every control from the model with signals blocked, so that repainting does not loop
 * back into the model. An event filter on the fields lets the model end a key's mask on the first
 * key press and handle pastes into the key fields itself. field_widget maps the page's field
 * numbers to their edits: keys 0 to 3, then the pass phrase.
 */
#include "client/applet_view/wep_page_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QSignalBlocker>

#include <string>

namespace applet_view {

namespace {

// The pass phrase field's length limit; key fields are limited by key length and format in draw().
constexpr std::size_t kMaxPassPhraseChars = 127;

// Checks the button with `id`, or none when `id` is negative.
void check_only(QButtonGroup* group, int id) {
  if (!group) return;
  // Blocking the group's signals keeps a check made by the program from looking like a user's
  // click.
  const QSignalBlocker quiet(group);
  if (id < 0) {
    // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
    // while every button is cleared.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(false);
    group->setExclusive(true);
  } else if (QAbstractButton* button = group->button(id)) {
    button->setChecked(true);
  }
}

void enable_group(QButtonGroup* group, bool on) {
  if (!group) return;
  for (QAbstractButton* button : group->buttons()) button->setEnabled(on);
}

}  // namespace

WepPageView::WepPageView(applet::WepPage& page, const client::Resources& resources, QWidget* parent)
    : PageView(page, resources, parent), page_(page) {
  const auto& c = controls();
  enable_ = c.get<QCheckBox>("wep_enable");
  key_length_ = c.radio_group("key_length");
  entry_ = c.radio_group("entry");
  format_ = c.radio_group("format");
  default_key_ = c.radio_group("default_key");
  for (int i = 0; i < 4; ++i) fields_[static_cast<std::size_t>(i)] = c.get<QLineEdit>("key_" + std::to_string(i + 1));
  fields_[applet::WepPage::kPassPhrase] = c.get<QLineEdit>("pass_phrase");

  if (enable_) {
    connect(enable_, &QCheckBox::toggled, this, [this](bool on) {
      if (drawing()) return;
      // The model's mode is 0 when off, 1 for the shorter key and 2 for the longer one; button id
      // 1 of the key length group is the longer key.
      const bool long_keys = key_length_ && key_length_->checkedId() == 1;
      page_.set_mode(on ? (long_keys ? 2 : 1) : 0);
    });
  }
  // Radio groups number their buttons in template order, as the page numbers its choices.
  if (key_length_) {
    // Button id 0 sets mode 1 and id 1 sets mode 2.
    connect(key_length_, &QButtonGroup::idClicked, this, [this](int id) { page_.set_mode(id + 1); });
  }
  if (entry_) connect(entry_, &QButtonGroup::idClicked, this, [this](int id) { page_.set_entry_choice(id); });
  if (format_) connect(format_, &QButtonGroup::idClicked, this, [this](int id) { page_.set_key_format(id); });
  if (default_key_) {
    connect(default_key_, &QButtonGroup::idClicked, this, [this](int id) { page_.set_default_key(id); });
  }
  for (int field = 0; field < applet::WepPage::kFieldCount; ++field) {
    QLineEdit* edit = fields_[static_cast<std::size_t>(field)];
    if (!edit) continue;
    edit->installEventFilter(this);
    // A paste from the menu would pass by the mask; the keyboard's paste does not.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // textEdited fires only for user edits, not for text set in draw(), so repainting never writes
    // back to the model.
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { page_.set_field_text(field, platform::std_text(text)); });
  }
  // The first paint fills the controls with what the model loaded.
  show_model();
}

bool WepPageView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    for (int field = 0; field < applet::WepPage::kFieldCount; ++field) {
      if (watched != fields_[static_cast<std::size_t>(field)] || !page_.masked(field)) continue;
      // Every field, the pass phrase included, ends its mask on the first typed character or
      // paste, so the old text is not edited in place.
      auto* key = static_cast<QKeyEvent*>(event);
      // A typed character or a paste ends the mask; moving the caret does not.
      if (!key->text().isEmpty() || key->matches(QKeySequence::Paste)) page_.begin_typing(field);
    }
    // Only the four key fields take pastes this way; a paste into the pass phrase is left to the
    // line edit.
    for (int field = 0; field < applet::WepPage::kPassPhrase; ++field) {
      if (watched != fields_[static_cast<std::size_t>(field)]) continue;
      if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) continue;
      page_.paste(field, platform::std_text(QGuiApplication::clipboard()->text()));
      // Returning true stops the line edit from pasting the clipboard a second time on top of what
      // the model put there.
      return true;
    }
  }
  return PageView::eventFilter(watched, event);
}

void WepPageView::draw() {
  const bool on = page_.keys_enabled();
  if (enable_) {
    const QSignalBlocker quiet(enable_);
    enable_->setChecked(on);
  }
  // Radio button ids follow the model's numbers: mode 1 is button 0. While WEP is off, the key
  // length and default key groups show no choice at all.
  check_only(key_length_, on ? page_.mode() - 1 : -1);
  check_only(entry_, page_.entry_choice());
  check_only(format_, page_.key_format());
  check_only(default_key_, on ? page_.default_key() : -1);
  // Keys made from a pass phrase fix their own format, so the format buttons are disabled with
  // this choice.
  const bool by_phrase = page_.entry_choice() == applet::WepPage::kByPassPhrase;
  enable_group(key_length_, on);
  enable_group(entry_, on);
  enable_group(format_, on && !by_phrase);
  enable_group(default_key_, on);

  // For example, a 5-byte key needs 10 hexadecimal digits or 5 text characters, and a 13-byte key
  // needs 26 digits.
  const int key_chars = static_cast<int>(page_.key_length()) * (page_.key_format() == applet::WepPage::kText ? 1 : 2);
  for (int field = 0; field < applet::WepPage::kFieldCount; ++field) {
    QLineEdit* edit = fields_[static_cast<std::size_t>(field)];
    if (!edit) continue;
    const bool phrase = field == applet::WepPage::kPassPhrase;
    const QString text = platform::qt_text(page_.field_text(field));
    // A masked field shows one '*' a character, however long its text.
    edit->setMaxLength(page_.masked(field) ? 32767 : phrase ? int(kMaxPassPhraseChars) : std::max(key_chars, 1));
    put_text(edit, text);
    edit->setEnabled(on);
    // Keys made from a pass phrase are shown, not typed.
    edit->setReadOnly(!phrase && by_phrase);
  }
}

// Returns nullptr for a number outside the five fields or for a field the form lacks.
QWidget* WepPageView::field_widget(int field) {
  if (field < 0 || field >= applet::WepPage::kFieldCount) return nullptr;
  return fields_[static_cast<std::size_t>(field)];
}

}  // namespace applet_view
