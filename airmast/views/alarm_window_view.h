#pragma once
// The alarm window ("Alarm Report Window"): the two lamps of the MAJOR
// alarms blinking in the colour of their state, the time each alarm was
// raised, the session's events and "Exit" and "Clear".
//
// The window is where the monitor draws its lamps, and the main dialog's
// AlarmWindow: events go to the monitor, then the window shows them. It is
// made before the monitor (which draws on it) and given it afterwards.

#include <array>

#include "airmast/session/alarm_monitor.h"
#include "airmast/views/view_widgets.h"

class QTreeWidget;

namespace airmast::views {

// The three lamp images, 11 x 11.
QPixmap lamp_pixmap(LampImage image);

class AlarmWindowView final : public DialogView, public LampCanvas, public AlarmWindow {
 public:
  explicit AlarmWindowView(QWidget* parent = nullptr);
  void set_monitor(AlarmMonitor* monitor);
  void refresh() override;
  void reject() override;

  // LampCanvas
  void draw_lamp(LampImage image, const Rect& where) override;
  // AlarmWindow
  void alarm_raised(int which) override;
  void alarm_cleared(int which) override;
  void clear_list() override;

  // which: 1 Ethernet cable, 2 wireless link.
  LampImage lamp(int which) const { return lamps_[static_cast<std::size_t>(which - 1)]; }
  QLabel* lamp_label(int which) const { return lamp_labels_[static_cast<std::size_t>(which - 1)]; }
  QLabel* status(int which) const { return status_[static_cast<std::size_t>(which - 1)]; }
  QTreeWidget* list() const { return list_; }

 private:
  AlarmMonitor* monitor_ = nullptr;
  std::array<LampImage, 2> lamps_{LampImage::Dark, LampImage::Dark};
  std::array<QLabel*, 2> lamp_labels_{};
  std::array<QLabel*, 2> status_{};
  QTreeWidget* list_;
  std::vector<AlarmMonitor::Row> shown_rows_;
};

}  // namespace airmast::views
