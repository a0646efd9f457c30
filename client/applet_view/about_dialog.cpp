#include "client/applet_view/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "client/applet/about_page.h"
#include "client/applet/page_model.h"
#include "client/applet_view/page_view.h"
#include "platform/ui/res_widgets.h"

namespace applet_view {

namespace {
constexpr std::uint32_t kAboutBox = 990;
constexpr std::uint32_t kProgramIcon = 128;
}  // namespace

QString about_caption() { return QStringLiteral("About ") + QString::fromUtf8(applet::kSettingsCaption); }

AboutDialog::AboutDialog(const client::Resources& resources, QWidget* parent) : QDialog(parent) {
  setWindowTitle(about_caption());
  platform::TemplateControls controls(page_template(resources, kAboutBox), *this);
  const QString lines[] = {QStringLiteral("Quillon Control Panel Applet"), QStringLiteral("1.07.29.1032"),
                           QStringLiteral("Built ") + QString::fromUtf8(applet::kAppletBuildDate),
                           QString::fromUtf8(applet::kMakerName)};
  for (int i = 0; i < 4; ++i) {
    if (auto* label = controls.get<QLabel>("line_" + std::to_string(i + 1))) label->setText(lines[i]);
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
