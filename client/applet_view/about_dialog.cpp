/*
 * Builds the About dialog from template 990: the caption becomes the title, each model line fills
 * the label "line_1", "line_2" and so on, the program icon is shown when the resources hold it,
 * and "ok" is the default button and accepts the dialog.
 */
#include "client/applet_view/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "client/applet_view/page_view.h"
#include "platform/ui/res_widgets.h"

namespace applet_view {

namespace {
constexpr std::uint32_t kAboutTemplate = 990;
constexpr std::uint32_t kProgramIcon = 128;
}  // namespace

AboutDialog::AboutDialog(const applet::AboutBox& box, const client::Resources& resources, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(platform::qt_text(box.caption));
  platform::TemplateControls controls(page_template(resources, kAboutTemplate), *this);
  for (std::size_t i = 0; i < box.lines.size(); ++i) {
    // Lines with no matching label in the template are skipped.
    if (auto* label = controls.get<QLabel>("line_" + std::to_string(i + 1))) {
      // Plain text keeps line content from being read as rich text.
      label->setTextFormat(Qt::PlainText);
      label->setText(platform::qt_text(box.lines[i]));
    }
  }
  if (auto* icon = controls.get<QLabel>("program_icon"); icon && resources.icon(kProgramIcon)) {
    icon->setPixmap(platform::icon_pixmap(*resources.icon(kProgramIcon)));
  }
  if (auto* ok = controls.get<QPushButton>("ok")) {
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
}

}  // namespace applet_view
