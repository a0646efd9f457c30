#pragma once
// The main dialog's modeless children as windows: a model's show() redraws
// its window and shows it centred over the main window; hide() hides it.
// The main window makes one, hands it to the models as their ChildWindows,
// and attaches each dialog's window once the models exist.

#include <array>

#include "airmast/session/child_windows.h"

class QWidget;

namespace airmast::views {

class DialogView;

class DialogWindows final : public ChildWindows {
 public:
  explicit DialogWindows(QWidget* over = nullptr) : over_(over) {}
  void set_over(QWidget* over) { over_ = over; }
  void attach(ChildDialog which, DialogView* view);
  DialogView* view(ChildDialog which) const { return views_[static_cast<std::size_t>(which)]; }

  void show(ChildDialog which) override;
  void hide(ChildDialog which) override;

 private:
  QWidget* over_;
  std::array<DialogView*, 5> views_{};
};

}  // namespace airmast::views
