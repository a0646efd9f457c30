/*
 * Shows LocalConn's search results as a six-column list and passes clicks, double clicks and the
 * three buttons on to the model. refresh rebuilds the whole list from the model's rows and
 * restores the model's selection. Closing the dialog cancels through the model while the model
 * still reports itself visible.
 */
#include "airmast/views/local_conn_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace airmast::views {

LocalConnView::LocalConnView(LocalConn& model, QWidget* parent) : DialogView(parent), model_(model) {
  setWindowTitle(QStringLiteral("Local Connection"));
  auto* outer = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("SSID"), QStringLiteral("Channel"),
                          QStringLiteral("MAC Address"), QStringLiteral("Subnet Mask"), QStringLiteral("Gateway")});
  // The widths add up to 725, so the list's minimum width of 729 shows every column without
  // stretching.
  const int widths[] = {135, 100, 70, 150, 135, 135};
  int total = 0;
  for (int i = 0; i < 6; ++i) {
    list_->setColumnWidth(i, widths[i]);
    total += widths[i];
  }
  list_->header()->setStretchLastSection(false);
  list_->setMinimumSize(total + 4, 200);
  outer->addWidget(list_);
  connect_ = make_default_button("Connect", this);
  auto* web = make_button("WEB Server", this);
  auto* cancel = make_button("Cancel", this);
  outer->addLayout(button_row({connect_, web, cancel}));

  connect(list_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { model_.select(list_->indexOfTopLevelItem(item)); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { model_.double_click(list_->indexOfTopLevelItem(item)); });
  on_click(connect_, this, [this] { model_.connect(); });
  on_click(web, this, [this] { model_.web_server(); });
  on_click(cancel, this, [this] { model_.cancel(); });
  refresh();
}

void LocalConnView::refresh() {
  // Keeps the list's signals quiet while it is cleared, refilled and reselected.
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const auto& r : model_.rows()) {
    auto* item = new QTreeWidgetItem(list_);
    const std::string* texts[] = {&r.address, &r.ssid, &r.channel, &r.mac, &r.subnet_mask, &r.gateway};
    for (int i = 0; i < 6; ++i) item->setText(i, qtext(*texts[i]));
  }
  // A negative selection leaves the list with no current row.
  if (model_.selected() >= 0) list_->setCurrentItem(list_->topLevelItem(model_.selected()));
}

void LocalConnView::reject() {
  // Escape and the window close both come here. The model is told to cancel only while it reports
  // itself visible.
  if (model_.visible()) model_.cancel();
  DialogView::reject();
}

}  // namespace airmast::views
