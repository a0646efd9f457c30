/*
 * Builds every dialog template of the client resource table as Qt widgets through
 * platform::TemplateControls and checks the result. Each control is found by its name, with the
 * expected class, parent, text and a place inside the page. No two controls overlap and no fixed
 * text is cut off. On two dialogs loaded by id, spin and label buddies, combo entries and
 * exclusive radio groups behave as on the dialog. expected_class maps a resource kind to a class
 * name, drawn strips mnemonic markers before text is measured, and templates hands the first two
 * tests the table they loop over. A last test checks that icon_pixmap keeps every pixel.
 */
#include "platform/ui/res_widgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/common/resources.h"

namespace {

using client::ResControl;
using client::ResDialog;

// Kinds not listed fall back to a plain QWidget; label and icon both give QLabel, which is why the
// text check below is limited to the label kind.
const char* expected_class(const ResControl& c) {
  const std::string kind = c.kind;
  if (kind == "label" || kind == "icon") return "QLabel";
  if (kind == "edit") return "QLineEdit";
  if (kind == "button") return "QPushButton";
  if (kind == "check") return "QCheckBox";
  if (kind == "radio") return "QRadioButton";
  if (kind == "combo") return "QComboBox";
  if (kind == "list") return "QListWidget";
  if (kind == "spin") return "QSpinBox";
  if (kind == "group") return "QGroupBox";
  if (kind == "progress") return "QProgressBar";
  return "QWidget";
}

// A text as it is drawn: mnemonic markers gone, "&&" one ampersand.
QString drawn(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // An '&' is skipped and the character after it kept, so "&Save" becomes "Save" and "A && B"
    // becomes "A & B"; an '&' at the very end is kept.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// count is an out-parameter so one lookup of the table gives both the array and its length.
const ResDialog* templates(std::size_t& count) {
  const client::ResTable& table = client::koral_resource_table();
  count = table.dialog_count;
  return table.dialogs;
}

TEST(TemplateControls, EveryTemplateBuildsItsControlsByNameKindAndText) {
  std::size_t count = 0;
  const ResDialog* dialogs = templates(count);
  // With an empty table every loop below would pass without checking anything.
  ASSERT_GT(count, 0u);
  for (std::size_t d = 0; d < count; ++d) {
    const ResDialog& dialog = dialogs[d];
    QWidget page;
    platform::TemplateControls controls(dialog, page);
    // The page's size, taken after the controls are built, is the area every control's geometry
    // must fit in.
    const QRect area(QPoint(0, 0), page.size());
    for (std::size_t i = 0; i < dialog.control_count; ++i) {
      const ResControl& c = dialog.controls[i];
      // Each failure is tagged with the dialog id and control name.
      SCOPED_TRACE(std::to_string(dialog.id) + " " + c.name);
      QWidget* widget = controls.find(c.name);
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(widget->parentWidget(), &page);
      // A spin attached to its edit is found under both names, as a spin box.
      const bool spin_buddy = std::strcmp(c.kind, "edit") == 0 && qobject_cast<QSpinBox*>(widget);
      // For such a buddy the edit's own name leads to the spin box, so its class cannot match the
      // edit kind.
      if (!spin_buddy) {
        EXPECT_STREQ(widget->metaObject()->className(), expected_class(c));
      }
      EXPECT_TRUE(area.contains(widget->geometry())) << "outside the page";
      // qt_text gives the form Qt shows; buttons, labels and combos are each compared with this
      // one converted text.
      const QString text = platform::qt_text(c.text);
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        EXPECT_EQ(button->text(), text);
      }
      if (auto* label = qobject_cast<QLabel*>(widget); label && std::strcmp(c.kind, "label") == 0) {
        EXPECT_EQ(label->text(), text);
      }
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList entries;
        for (int e = 0; e < combo->count(); ++e) entries << combo->itemText(e);
        // The entries joined by newlines must equal the resource text, so that text holds one
        // entry per line.
        EXPECT_EQ(entries.join(u'\n'), text);
      }
    }
  }
}

// What a user would see as broken: two controls on top of each other, or a
// fixed text cut off by the edge of its control.
TEST(TemplateControls, NoControlOverlapsAnotherAndNoFixedTextIsCut) {
  std::size_t count = 0;
  const ResDialog* dialogs = templates(count);
  for (std::size_t d = 0; d < count; ++d) {
    const ResDialog& dialog = dialogs[d];
    QWidget page;
    platform::TemplateControls controls(dialog, page);
    // Only direct children count as controls; widgets Qt builds inside a spin or combo box would
    // otherwise be compared with their own parent.
    const auto children = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype a = 0; a < children.size(); ++a) {
      // Group boxes are skipped on both sides because they frame other controls and so enclose
      // them.
      if (qobject_cast<QGroupBox*>(children[a])) continue;
      // b starts after a, so each pair is checked once.
      for (qsizetype b = a + 1; b < children.size(); ++b) {
        if (qobject_cast<QGroupBox*>(children[b])) continue;
        EXPECT_FALSE(children[a]->geometry().intersects(children[b]->geometry()))
            << dialog.id << ": " << children[a]->objectName().toStdString() << " overlaps "
            << children[b]->objectName().toStdString();
      }
    }
    for (QWidget* child : children) {
      const QFontMetrics metrics(child->font());
      const std::string name = child->objectName().toStdString();
      // Word-wrapped and empty labels are skipped: only a single fixed line can be cut off.
      if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap() && !label->text().isEmpty()) {
        EXPECT_LE(metrics.horizontalAdvance(drawn(label->text())), label->width()) << dialog.id << ": " << name;
        EXPECT_LE(metrics.height(), label->height()) << dialog.id << ": " << name;
      }
      // A push button's hint holds a minimum width of the style's; only its text has to fit.
      if (auto* button = qobject_cast<QPushButton*>(child)) {
        // The text plus 8 pixels must fit; e.g. a text 60 pixels wide needs a button at least 68
        // wide.
        EXPECT_LE(metrics.horizontalAdvance(drawn(button->text())) + 8, button->width()) << dialog.id << ": " << name;
      } else if (auto* box = qobject_cast<QAbstractButton*>(child); box && !box->text().isEmpty()) {
        // Checks and radios must be as wide as their own size hint, which covers the indicator as
        // well as the text.
        EXPECT_LE(box->sizeHint().width(), box->width()) << dialog.id << ": " << name;
      }
    }
  }
}

TEST(TemplateControls, SpinBuddiesRadioGroupsAndMnemonicsWorkAsOnTheirDialog) {
  const client::Resources resources = client::Resources::load_from("");
  const ResDialog* config = resources.dialog(264);
  ASSERT_NE(config, nullptr);
  QWidget config_page;
  platform::TemplateControls on_config(*config, config_page);
  // The spin attached to the channel edit is the same widget under both names.
  auto* channel = on_config.get<QSpinBox>("channel");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(on_config.find("channel_spin"), channel);
  auto* ssid_label = on_config.get<QLabel>("ssid_label");
  ASSERT_NE(ssid_label, nullptr);
  // A label's buddy is the widget its mnemonic moves focus to.
  EXPECT_EQ(ssid_label->buddy(), on_config.find("ssid"));
  EXPECT_EQ(on_config.get<QLabel>("channel_label")->buddy(), channel);
  // get<T> gives null when the named widget is not a T, not only when the name is unknown.
  EXPECT_EQ(on_config.get<QLineEdit>("profile"), nullptr) << "a combo box is not an edit";
  auto* rates = on_config.get<QComboBox>("rate");
  ASSERT_NE(rates, nullptr);
  EXPECT_EQ(rates->count(), 6);
  EXPECT_EQ(rates->itemText(3), QString("5.5 Mbit/s"));

  const ResDialog* wep = resources.dialog(265);
  ASSERT_NE(wep, nullptr);
  QWidget wep_page;
  platform::TemplateControls on_wep(*wep, wep_page);
  // The group is looked up by its name; its buttons carry ids one below their numeric suffix, so
  // default_key_3 is id 2 and default_key_1 is id 0.
  QButtonGroup* keys = on_wep.radio_group("default_key");
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->buttons().size(), 4);
  EXPECT_TRUE(keys->exclusive());
  // setChecked sends no click, yet the group still reports the button as checked.
  on_wep.get<QRadioButton>("default_key_3")->setChecked(true);
  EXPECT_EQ(keys->checkedId(), 2);
  on_wep.get<QRadioButton>("default_key_1")->click();
  EXPECT_EQ(keys->checkedId(), 0);
  EXPECT_FALSE(on_wep.get<QRadioButton>("default_key_3")->isChecked());
  // Another group is not touched by a click in this one.
  on_wep.get<QRadioButton>("format_hex")->setChecked(true);
  on_wep.get<QRadioButton>("default_key_2")->click();
  EXPECT_TRUE(on_wep.get<QRadioButton>("format_hex")->isChecked());
  // Unknown names give null from both lookups.
  EXPECT_EQ(on_wep.radio_group("nonexistent"), nullptr);
  EXPECT_EQ(on_wep.find("nonexistent"), nullptr);
}

TEST(IconPixmap, KeepsEveryPixelOfTheIcon) {
  const std::uint32_t argb[] = {0xFF112233, 0x00000000, 0x80FFFFFF, 0xFF20B040, 0xFFD03020, 0xFF000000};
  // A 3 by 2 icon whose pixels are listed row by row.
  const client::ResIcon icon{1, 3, 2, argb};
  // Converting to ARGB32 makes pixel() return the same non-premultiplied packing as the source
  // array.
  const QImage image = platform::icon_pixmap(icon).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(3, 2));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Row-major index: pixel (2, 1) is argb[5].
      const QRgb want = argb[y * 3 + x];
      // Fully transparent pixels may come back with any colour.
      if (qAlpha(want) == 0) {
        EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
      } else {
        EXPECT_EQ(image.pixel(x, y), want) << x << "," << y;
      }
    }
  }
}

}  // namespace
