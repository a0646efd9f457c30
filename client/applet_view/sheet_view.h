#pragma once
// The applet's property sheet as a window, bound to applet::ConfigSheet: the
// pages as tabs built from their templates, the title the sheet gives, OK
// and Cancel, and the About box. A page that refuses its values on OK keeps
// the window open on that page; another sheet's request brings it forward.

#include <QDialog>

#include <memory>
#include <vector>

#include "client/applet/config_sheet.h"
#include "client/common/resources.h"

class QTabWidget;

namespace applet_view {

class PageView;

class SheetView final : public QDialog {
 public:
  SheetView(applet::ConfigSheet& sheet, const client::Resources& resources, QWidget* parent = nullptr);
  ~SheetView() override;

  QTabWidget& tabs() { return *tabs_; }
  PageView* page(int index) const;
  int page_count() const { return static_cast<int>(views_.size()); }
  void show_about();

  void accept() override;
  void reject() override;

 private:
  void page_shown(int index);
  void on_event(int page, const applet::PageEvent& event);

  applet::ConfigSheet& sheet_;
  const client::Resources& resources_;
  QTabWidget* tabs_;
  std::vector<PageView*> views_;
  // Cleared when the window goes, so that the sheet outliving it stops calling it.
  std::shared_ptr<SheetView*> self_;
};

// The view of `page`, by its kind.
PageView* make_page_view(applet::PageModel& page, const client::Resources& resources, QWidget* parent);

}  // namespace applet_view
