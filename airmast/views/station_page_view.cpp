/*
 * Shows the page's station rows in a five-column list and rebuilds the list from page_.rows() on
 * every refresh. The Refresh button runs the refresh_stations action when one was given. It is
 * enabled only while the loaded callback returns true.
 */
#include "airmast/views/station_page_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace airmast::views {

StationPageView::StationPageView(TabFour& page, std::function<bool()> loaded, PageActions actions, QWidget* parent)
    : PageView(parent), page_(page), loaded_(std::move(loaded)) {
  auto* outer = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  QStringList headers;
  for (const char* column : kStationColumns) headers << qtext(column);
  list_->setHeaderLabels(headers);
  // Pixel widths per column, in the same order as the texts each row is given in refresh().
  const int widths[] = {125, 120, 100, 100, 120};
  for (int i = 0; i < 5; ++i) list_->setColumnWidth(i, widths[i]);
  // Without stretching, the last column keeps its set width instead of taking the spare space.
  list_->header()->setStretchLastSection(false);
  outer->addWidget(list_);
  refresh_ = make_button("Refresh", this);
  outer->addLayout(button_row({refresh_}));
  // The action is copied into the handler; when it is empty, the click does nothing.
  on_click(refresh_, this, [refresh = actions.refresh_stations] {
    if (refresh) refresh();
  });
  refresh();
}

void StationPageView::refresh() {
  // Every refresh drops all items and rebuilds them, so any selection in the list is lost.
  list_->clear();
  for (const StationRow& r : page_.rows()) {
    auto* item = new QTreeWidgetItem(list_);
    // This order must match the headers from kStationColumns.
    const std::string* texts[] = {&r.mac, &r.address, &r.link_quality, &r.signal_strength, &r.connected_time};
    for (int i = 0; i < 5; ++i) item->setText(i, qtext(*texts[i]));
  }
  // An empty loaded_ leaves Refresh disabled.
  refresh_->setEnabled(loaded_ && loaded_());
}

}  // namespace airmast::views
