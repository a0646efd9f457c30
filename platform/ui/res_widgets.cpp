#include "platform/ui/res_widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace platform {

namespace {

bool kind_is(const client::ResControl& control, const char* kind) { return std::strcmp(control.kind, kind) == 0; }

bool takes_input(const client::ResControl& control) {
  return kind_is(control, "edit") || kind_is(control, "combo") || kind_is(control, "list") ||
         kind_is(control, "spin");
}

// An up-down control placed against the right edge of the edit before it,
// which Windows attaches to that edit as its buddy.
bool is_buddy_spin(const client::ResControl& edit, const client::ResControl& spin) {
  return kind_is(edit, "edit") && kind_is(spin, "spin") && spin.x == edit.x + edit.width && spin.y == edit.y;
}

}  // namespace

DialogUnits DialogUnits::of(const QFont& font) {
  const QFontMetricsF metrics(font);
  const double average =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  return DialogUnits{average / 4.0, metrics.height() / 8.0};
}

int DialogUnits::px_x(int units) const { return static_cast<int>(std::lround(units * x)); }
int DialogUnits::px_y(int units) const { return static_cast<int>(std::lround(units * y)); }

TemplateControls::TemplateControls(const client::ResDialog& dialog, QWidget& page) : dialog_(&dialog) {
  const DialogUnits du = DialogUnits::of(page.font());
  page.setFixedSize(du.px_x(dialog.width), du.px_y(dialog.height));
  QLabel* waiting_label = nullptr;  // a label whose mnemonic needs the next input control
  for (std::size_t i = 0; i < dialog.control_count; ++i) {
    const client::ResControl& c = dialog.controls[i];
    const QString text = qt_text(c.text);
    QRect rect(du.px_x(c.x), du.px_y(c.y), du.px_x(c.width), du.px_y(c.height));
    QWidget* widget = nullptr;
    if (kind_is(c, "label")) {
      auto* label = new QLabel(text, &page);
      label->setWordWrap(c.height >= 16);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (text.contains(u'&')) waiting_label = label;
      widget = label;
    } else if (kind_is(c, "edit")) {
      if (i + 1 < dialog.control_count && is_buddy_spin(c, dialog.controls[i + 1])) {
        const client::ResControl& spin = dialog.controls[i + 1];
        auto* box = new QSpinBox(&page);
        rect.setWidth(du.px_x(c.width + spin.width));
        widget = box;
        controls_.emplace(spin.name, box);
        ++i;
      } else {
        widget = new QLineEdit(text, &page);
      }
    } else if (kind_is(c, "button")) {
      widget = new QPushButton(text, &page);
    } else if (kind_is(c, "check")) {
      widget = new QCheckBox(text, &page);
    } else if (kind_is(c, "radio")) {
      auto* radio = new QRadioButton(text, &page);
      const std::string_view name(c.name);
      const std::string prefix(name.substr(0, name.rfind('_')));
      auto group = groups_.find(prefix);
      if (group == groups_.end()) {
        auto* buttons = new QButtonGroup(&page);
        buttons->setExclusive(true);
        group = groups_.emplace(prefix, buttons).first;
      }
      group->second->addButton(radio, group->second->buttons().size());
      widget = radio;
    } else if (kind_is(c, "combo")) {
      auto* combo = new QComboBox(&page);
      if (!text.isEmpty()) combo->addItems(text.split(u'\n'));
      widget = combo;
    } else if (kind_is(c, "list")) {
      widget = new QListWidget(&page);
    } else if (kind_is(c, "spin")) {
      widget = new QSpinBox(&page);
    } else if (kind_is(c, "group")) {
      widget = new QGroupBox(text, &page);
    } else if (kind_is(c, "icon")) {
      auto* icon = new QLabel(&page);
      icon->setAlignment(Qt::AlignCenter);
      widget = icon;
    } else if (kind_is(c, "progress")) {
      auto* bar = new QProgressBar(&page);
      bar->setTextVisible(false);
      widget = bar;
    } else {
      // A kind this program does not know: a plain placeholder keeps the
      // layout and the name, so the view still finds it.
      widget = new QWidget(&page);
    }
    // Single-line controls keep at least the height their style needs,
    // centred on the place the template gives them.
    if (!kind_is(c, "label") && !kind_is(c, "group") && !kind_is(c, "list") && !kind_is(c, "icon") &&
        !kind_is(c, "progress")) {
      const int needed = widget->sizeHint().height();
      if (needed > rect.height()) rect.adjust(0, -(needed - rect.height()) / 2, 0, (needed - rect.height() + 1) / 2);
    }
    widget->setObjectName(QString::fromUtf8(c.name));
    widget->setGeometry(rect);
    if (kind_is(c, "group")) widget->lower();
    if (waiting_label && waiting_label != widget && takes_input(c)) {
      waiting_label->setBuddy(widget);
      waiting_label = nullptr;
    }
    controls_.emplace(c.name, widget);
  }
}

QWidget* TemplateControls::find(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

QButtonGroup* TemplateControls::radio_group(std::string_view prefix) const {
  auto it = groups_.find(prefix);
  return it == groups_.end() ? nullptr : it->second;
}

QPixmap icon_pixmap(const client::ResIcon& icon) {
  QImage image(icon.width, icon.height, QImage::Format_ARGB32);
  for (int y = 0; y < icon.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < icon.width; ++x) row[x] = icon.argb[static_cast<std::size_t>(y * icon.width + x)];
  }
  return QPixmap::fromImage(image);
}

}  // namespace platform
