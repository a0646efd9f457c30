#include "airmast/views/alarm_window_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace airmast::views {

namespace {
constexpr int kLampSize = 11;
}  // namespace

QPixmap lamp_pixmap(LampImage image) {
  QPixmap pixmap(kLampSize, kLampSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill;
  switch (image) {
    case LampImage::Dark: fill = QColor(70, 70, 70); break;
    case LampImage::Normal: fill = QColor(0, 200, 0); break;
    case LampImage::Alarm: fill = QColor(230, 0, 0); break;
  }
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(0.5, 0.5, kLampSize - 1, kLampSize - 1));
  return pixmap;
}

AlarmWindowView::AlarmWindowView(QWidget* parent) : DialogView(parent) {
  setWindowTitle(QStringLiteral("Alarm Report Window"));
  setModal(false);
  auto* outer = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  auto* major = new QGroupBox(QStringLiteral("MAJOR"), this);
  auto* grid = new QGridLayout(major);
  const char* names[] = {"Ethernet Cable Alarm", "Wireless Link Alarm"};
  for (int i = 0; i < 2; ++i) {
    grid->addWidget(make_label(names[i], major), i, 0);
    auto* lamp = new QLabel(major);
    lamp->setFixedSize(kLampSize, kLampSize);
    lamp->setPixmap(lamp_pixmap(LampImage::Dark));
    lamp_labels_[static_cast<std::size_t>(i)] = lamp;
    grid->addWidget(lamp, i, 1);
    auto* status = new QLabel(major);
    status->setTextFormat(Qt::PlainText);
    status->setMinimumWidth(status->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 4);
    status_[static_cast<std::size_t>(i)] = status;
    grid->addWidget(status, i, 2);
  }
  grid->setColumnStretch(2, 1);
  groups->addWidget(major, 3);
  auto* minor = new QGroupBox(QStringLiteral("MINOR"), this);
  groups->addWidget(minor, 1);
  outer->addLayout(groups);

  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels({QStringLiteral("time"), QStringLiteral("contents")});
  list_->setColumnWidth(0, 200);
  list_->setColumnWidth(1, 320);
  list_->header()->setStretchLastSection(false);
  list_->setMinimumSize(200 + 320 + 4, 160);
  outer->addWidget(list_);
  auto* exit = make_button("Exit", this);
  auto* clear = make_button("Clear", this);
  outer->addLayout(button_row({exit, clear}));
  on_click(exit, this, [this] {
    if (monitor_) monitor_->exit();
  });
  on_click(clear, this, [this] { clear_list(); });
}

void AlarmWindowView::set_monitor(AlarmMonitor* monitor) {
  monitor_ = monitor;
  refresh();
}

void AlarmWindowView::refresh() {
  for (int which = 1; which <= 2; ++which) {
    const auto i = static_cast<std::size_t>(which - 1);
    lamp_labels_[i]->setPixmap(lamp_pixmap(lamps_[i]));
    status_[i]->setText(monitor_ ? qtext(monitor_->status_text(which)) : QString());
  }
  const std::vector<AlarmMonitor::Row> rows = monitor_ ? monitor_->rows() : std::vector<AlarmMonitor::Row>{};
  if (rows != shown_rows_) {
    shown_rows_ = rows;
    list_->clear();
    for (const auto& r : rows) {
      auto* item = new QTreeWidgetItem(list_);
      item->setText(0, qtext(r.time));
      item->setText(1, qtext(r.contents));
    }
  }
}

void AlarmWindowView::reject() {
  if (monitor_) monitor_->exit();
  DialogView::reject();
}

void AlarmWindowView::draw_lamp(LampImage image, const Rect& where) {
  if (where == kEthernetLampRect) lamps_[0] = image;
  if (where == kWirelessLampRect) lamps_[1] = image;
  refresh();
}

void AlarmWindowView::alarm_raised(int which) {
  if (monitor_) monitor_->alarm_raised(which);
  refresh();
}

void AlarmWindowView::alarm_cleared(int which) {
  if (monitor_) monitor_->alarm_cleared(which);
  refresh();
}

void AlarmWindowView::clear_list() {
  if (monitor_) monitor_->clear_list();
  refresh();
}

}  // namespace airmast::views
