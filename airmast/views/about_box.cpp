#include "airmast/views/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "airmast/session/wording.h"
#include "airmast/views/view_widgets.h"

namespace airmast::views {

AboutBox::AboutBox(std::string_view name, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ") + qtext(name));
  auto* outer = new QVBoxLayout(this);
  auto* title = make_label(name, this);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.4);
  title->setFont(big);
  outer->addWidget(title, 0, Qt::AlignHCenter);
  outer->addWidget(make_label(texts::kVersion, this), 0, Qt::AlignHCenter);
  outer->addWidget(make_label("Manager of access points and bridges", this), 0, Qt::AlignHCenter);
  auto* ok = make_default_button("OK", this);
  outer->addWidget(ok, 0, Qt::AlignHCenter);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(260);
}

}  // namespace airmast::views
