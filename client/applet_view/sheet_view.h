#pragma once
// The applet's property sheet as a window: the pages as tabs, built from
// their templates and bound to their models, OK and Cancel, and the About
// box. OK finishes every page in order (each writes and applies what it
// holds); a page that refuses its values keeps the sheet open on that page.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "client/applet/page_model.h"
#include "client/common/resources.h"

class QTabWidget;

namespace applet_view {

class PageView;

// What the sheet window shows, taken from the sheet's model.
struct SheetParts {
  std::vector<applet::PageModel*> pages;  // in the sheet's order
  int start_page = 0;
  std::string caption;
  // The title while the configuration page is shown.
  std::function<std::string()> configuration_title;
};

class SheetView final : public QDialog {
 public:
  SheetView(const SheetParts& parts, const client::Resources& resources, QWidget* parent = nullptr);
  ~SheetView() override;

  QTabWidget& tabs() { return *tabs_; }
  PageView* page(int index) const;
  int page_count() const { return static_cast<int>(views_.size()); }
  // Comes forward (another instance asked for the sheet).
  void bring_to_front();
  void show_about();

  void accept() override;

 private:
  void update_title();
  void on_page_event(PageView* view, const applet::PageEvent& event);

  SheetParts parts_;
  const client::Resources& resources_;
  QTabWidget* tabs_;
  std::vector<PageView*> views_;
  bool refused_ = false;  // a page refused its values while finishing
};

// Builds the view of `page` by its kind.
PageView* make_page_view(applet::PageModel& page, const client::Resources& resources, QWidget* parent);

}  // namespace applet_view
