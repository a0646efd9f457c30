/*
 * Builds the sheet window: one PageView tab per page of the ConfigSheet, in the sheet's order,
 * plus OK, Cancel and About buttons. views_ keeps the views by tab index. The window tells the
 * sheet which tab is showing. It follows the sheet's events to switch tabs, raise itself and
 * refresh its title. OK closes the window only when the sheet agrees to end.
 */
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

// The cast follows the page's id, so each id must belong to the matching model class. An id
// outside the switch gives nullptr.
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

SheetView::SheetView(applet::ConfigSheet& sheet, const client::Resources& resources, QWidget* parent)
    : QDialog(parent),
      sheet_(sheet),
      resources_(resources),
      tabs_(new QTabWidget(this)),
      self_(std::make_shared<SheetView*>(this)) {
  auto* layout = new QVBoxLayout(this);
  // SetFixedSize pins the window to its layout's size hint, so its size follows the page templates
  // and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(tabs_);
  for (applet::PageModel* model : sheet_.pages()) {
    // Made without a parent; addTab reparents the view to the tab widget.
    PageView* view = make_page_view(*model, resources, nullptr);
    tabs_->addTab(view, view->caption());
    views_.push_back(view);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // What the sheet's system menu offers on Windows: windows here have no such
  // menu of their own, so it is a button of the sheet.
  auto* about = buttons->addButton(platform::qt_text(applet::kAboutMenuText), QDialogButtonBox::HelpRole);
  connect(about, &QPushButton::clicked, this, [this] { show_about(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &SheetView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SheetView::reject);
  layout->addWidget(buttons);

  std::weak_ptr<SheetView*> self = self_;
  // The weak pointer lets a sheet that outlives the window skip the call.
  sheet_.add_listener([self](int page, const applet::PageEvent& event) {
    if (auto view = self.lock()) (*view)->on_event(page, event);
  });
  // The start tab is set before currentChanged is connected, and page_shown is then called
  // directly, so the sheet hears the first page once.
  tabs_->setCurrentIndex(sheet_.start_page());
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { page_shown(index); });
  page_shown(tabs_->currentIndex());
}

SheetView::~SheetView() { *self_ = nullptr; }

PageView* SheetView::page(int index) const {
  return index >= 0 && index < page_count() ? views_[static_cast<std::size_t>(index)] : nullptr;
}

void SheetView::page_shown(int index) {
  sheet_.show_page(index);
  setWindowTitle(platform::qt_text(sheet_.title()));
}

void SheetView::on_event(int page, const applet::PageEvent& event) {
  using Kind = applet::PageEvent::Kind;
  // A page that failed validation is shown; a negative page names none.
  if (event.kind == Kind::kValidationFailed && page >= 0) tabs_->setCurrentIndex(page);
  if (event.kind == Kind::kBroughtToFront) {
    // A minimized window is restored before raising, so it can be seen.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  }
  // The title is reread on every event, since it comes from the sheet.
  setWindowTitle(platform::qt_text(sheet_.title()));
}

void SheetView::show_about() {
  AboutDialog about(applet::ConfigSheet::about_box(), resources_, this);
  about.exec();
}

void SheetView::accept() {
  // A page that would not take its values keeps the sheet open, showing it.
  if (sheet_.end(applet::SheetResult::kOk)) QDialog::accept();
}

void SheetView::reject() {
  // Cancel always closes, whatever end() returns.
  sheet_.end(applet::SheetResult::kCancel);
  QDialog::reject();
}

}  // namespace applet_view
