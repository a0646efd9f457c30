/*
 * Declares the station status page view: the list of stations and a Refresh button whose enabled
 * state comes from the loaded callback.
 */
#pragma once
// The station status page (TabFour): the associated stations and "Refresh".

#include "airmast/pages/tab_four.h"
#include "airmast/views/view_widgets.h"

class QTreeWidget;

namespace airmast::views {

class StationPageView final : public PageView {
 public:
  StationPageView(TabFour& page, std::function<bool()> loaded, PageActions actions, QWidget* parent = nullptr);
  void refresh() override;
  QString tab_title() const override { return QStringLiteral("Station Status"); }
  QTreeWidget* list() const { return list_; }

 private:
  TabFour& page_;
  // Asked on each refresh; when empty, Refresh stays disabled.
  std::function<bool()> loaded_;
  QTreeWidget* list_;
  QPushButton* refresh_;
};

}  // namespace airmast::views
