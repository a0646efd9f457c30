#include "client/applet_view/sheet_view.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/applet_view/about_dialog.h"
#include "client/applet_view/about_page_view.h"
#include "client/applet_view/config_page_view.h"
#include "client/applet_view/link_page_view.h"
#include "client/applet_view/pccard_page_view.h"
#include "client/applet_view/wep_page_view.h"

namespace applet_view {

PageView* make_page_view(applet::PageModel& page, const client::Resources& resources, QWidget* parent) {
  switch (page.id()) {
    case applet::PageId::kConfiguration:
      return new ConfigPageView(static_cast<applet::ConfigPage&>(page), resources, parent);
    case applet::PageId::kWep: return new WepPageView(static_cast<applet::WepPage&>(page), resources, parent);
    case applet::PageId::kLinkStatus:
      return new LinkPageView(static_cast<applet::LinkPage&>(page), resources, parent);
    case applet::PageId::kAbout: return new AboutPageView(static_cast<applet::AboutPage&>(page), resources, parent);
    case applet::PageId::kPcCard:
      return new PcCardPageView(static_cast<applet::PcCardPage&>(page), resources, parent);
  }
  return nullptr;
}

SheetView::SheetView(const SheetParts& parts, const client::Resources& resources, QWidget* parent)
    : QDialog(parent), parts_(parts), resources_(resources), tabs_(new QTabWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(tabs_);
  for (applet::PageModel* model : parts_.pages) {
    PageView* view = make_page_view(*model, resources, nullptr);
    if (!view) continue;
    view->set_sheet_listener([this, view](const applet::PageEvent& event) { on_page_event(view, event); });
    tabs_->addTab(view, view->caption());
    views_.push_back(view);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The sheet's own menu item on Windows; a button here, as windows have no such menu.
  auto* about = buttons->addButton(QStringLiteral("&About KORALCFG..."), QDialogButtonBox::HelpRole);
  connect(about, &QPushButton::clicked, this, [this] { show_about(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &SheetView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  if (parts_.start_page >= 0 && parts_.start_page < tabs_->count()) tabs_->setCurrentIndex(parts_.start_page);
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { update_title(); });
  update_title();
}

SheetView::~SheetView() = default;

PageView* SheetView::page(int index) const {
  return index >= 0 && index < page_count() ? views_[static_cast<std::size_t>(index)] : nullptr;
}

void SheetView::update_title() {
  const PageView* current = page(tabs_->currentIndex());
  std::string title = parts_.caption;
  if (current && current->model().id() == applet::PageId::kConfiguration &&
      parts_.configuration_title) {
    title = parts_.configuration_title();
  }
  setWindowTitle(platform::qt_text(title));
}

void SheetView::on_page_event(PageView* view, const applet::PageEvent& event) {
  using Kind = applet::PageEvent::Kind;
  if (event.kind == Kind::kValidationFailed) {
    refused_ = true;
    tabs_->setCurrentWidget(view);
  }
  if (event.kind == Kind::kBroughtToFront) bring_to_front();
  if (view == tabs_->currentWidget()) update_title();
}

void SheetView::bring_to_front() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void SheetView::show_about() {
  AboutDialog about(resources_, this);
  about.exec();
}

void SheetView::accept() {
  refused_ = false;
  for (PageView* view : views_) {
    view->model().finish();
    // A page that would not take its values keeps the sheet open, showing it.
    if (refused_) return;
  }
  QDialog::accept();
}

}  // namespace applet_view
