// libkoralcfg_views.so: the applet library's window front end, loaded by
// name when the applet runs a sheet. It declines (nullptr) where no window
// can be shown, and the applet then runs the sheet on the console.

#include "client/applet_view/qt_sheet_presenter.h"

extern "C" __attribute__((visibility("default"))) applet::SheetPresenter* KoralCfgCreatePresenter() {
  // The applet library owns what it gets and deletes it through the port.
  return applet_view::QtSheetPresenter::create("KORALCFG").release();
}
