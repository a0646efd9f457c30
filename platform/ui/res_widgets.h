#pragma once
// Windows built from KORALRES dialog templates: each control of a template
// becomes a widget of its kind, placed and sized from dialog units scaled by
// the font as a dialog would be, named after the control, so that a view
// finds its controls by the names the template gives them.

#include <QPixmap>
#include <QString>

#include <map>
#include <string>
#include <string_view>

#include "client/common/resource_table.h"
#include "platform/ui/qt_text.h"

class QButtonGroup;
class QFont;
class QWidget;

namespace platform {

// Pixels per horizontal and vertical dialog unit for a font: a quarter of the
// average character width and an eighth of the character height.
struct DialogUnits {
  double x;
  double y;
  static DialogUnits of(const QFont& font);
  int px_x(int units) const;
  int px_y(int units) const;
};

class TemplateControls {
 public:
  // Builds every control of `dialog` as a child of `page` and gives `page`
  // the template's size. Radio buttons whose names share what comes before
  // their last '_' form one exclusive group ("format_text", "format_hex");
  // an edit followed by a spin beside it becomes one spin box with the
  // edit's name (found by either name); a label's mnemonic moves the focus
  // to the next control that takes input; a combo box gets the entries its
  // text lists, one a line.
  TemplateControls(const client::ResDialog& dialog, QWidget& page);

  QWidget* find(std::string_view name) const;
  template <class Widget>
  Widget* get(std::string_view name) const {
    return qobject_cast<Widget*>(find(name));
  }
  // The exclusive group of radio buttons named `prefix` + "_...", or null.
  QButtonGroup* radio_group(std::string_view prefix) const;

  const client::ResDialog& dialog() const { return *dialog_; }

 private:
  const client::ResDialog* dialog_;
  std::map<std::string, QWidget*, std::less<>> controls_;
  std::map<std::string, QButtonGroup*, std::less<>> groups_;
};

// A KORALRES icon as a pixmap.
QPixmap icon_pixmap(const client::ResIcon& icon);

}  // namespace platform
