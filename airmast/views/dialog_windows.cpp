#include "airmast/views/dialog_windows.h"

#include "airmast/views/view_widgets.h"

namespace airmast::views {

void DialogWindows::attach(ChildDialog which, DialogView* view) { views_[static_cast<std::size_t>(which)] = view; }

void DialogWindows::show(ChildDialog which) {
  DialogView* view = views_[static_cast<std::size_t>(which)];
  if (!view) return;
  view->refresh();
  centre_over(*view, over_);
  view->show();
  view->raise();
  view->activateWindow();
  // Focus goes where the dialog's model says once the window is up.
  view->refresh();
}

void DialogWindows::hide(ChildDialog which) {
  if (DialogView* view = views_[static_cast<std::size_t>(which)]) view->QDialog::hide();
}

}  // namespace airmast::views
