/*
 * Runs a ConfigSheet as a modal Qt dialog and supplies the loop, message boxes and screen
 * orientation the applet asks for. create() makes sure a QApplication exists, making one only when
 * the process has none and a display is available; otherwise it returns null. One overload borrows
 * the caller's resources; the other loads and owns its own. run() builds a fresh SheetView on each
 * call and parents message boxes to it while it is open.
 */
#include "client/applet_view/qt_sheet_presenter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "client/applet_view/sheet_view.h"
#include "platform/system/screen.h"
#include "platform/ui/display_check.h"

namespace applet_view {

namespace {
// The process's application object, made when it has none: nothing when no
// window can be shown (after saying why).
bool make_application(const char* program, std::unique_ptr<QApplication>& app) {
  // An application the host already made is used as it is, and app_ stays empty.
  if (QApplication::instance()) return true;
  if (!platform::check_display(program)) return false;
  // Qt keeps argv for the application's life.
  static std::string name;
  // Static storage outlives this call. name holds the bytes argv[0] points at, and argv[1] stays
  // null after argv[0].
  static char* argv[2];
  static int argc = 1;
  name = program;
  argv[0] = name.data();
  app = std::make_unique<QApplication>(argc, argv);
  return true;
}
}  // namespace

std::unique_ptr<QtSheetPresenter> QtSheetPresenter::create(const char* program, const client::Resources& resources) {
  std::unique_ptr<QApplication> app;
  if (!make_application(program, app)) return nullptr;
  return std::unique_ptr<QtSheetPresenter>(new QtSheetPresenter(std::move(app), nullptr, resources));
}

std::unique_ptr<QtSheetPresenter> QtSheetPresenter::create(const char* program) {
  std::unique_ptr<QApplication> app;
  if (!make_application(program, app)) return nullptr;
  auto resources = std::make_unique<client::Resources>(client::Resources::load());
  // The reference is taken before the unique_ptr moves; the object itself stays put, so resources_
  // is valid while own_resources_ holds it.
  const client::Resources& ref = *resources;
  return std::unique_ptr<QtSheetPresenter>(new QtSheetPresenter(std::move(app), std::move(resources), ref));
}

QtSheetPresenter::QtSheetPresenter(std::unique_ptr<QApplication> app, std::unique_ptr<client::Resources> own,
                                   const client::Resources& resources)
    : app_(std::move(app)),
      own_resources_(std::move(own)),
      resources_(resources),
      loop_(std::make_unique<platform::QtLoop>()) {}

QtSheetPresenter::~QtSheetPresenter() {
  // The loop's Qt objects go before the application does.
  loop_.reset();
}

platform::MessageBox& QtSheetPresenter::messages() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return unseen_messages_;
  return messages_;
}

applet::Orientation QtSheetPresenter::orientation() {
  bool taller = false;
  // A non-empty KORAL_SCREEN takes precedence over Qt's screen. With Qt's screen, only a strictly
  // greater height gives portrait, so a square screen, or no screen at all, means landscape.
  if (const char* set = std::getenv("KORAL_SCREEN"); set && *set) {
    taller = platform::screen_size().taller_than_wide();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    taller = screen->size().height() > screen->size().width();
  }
  return taller ? applet::Orientation::kPortrait : applet::Orientation::kLandscape;
}

applet::SheetResult QtSheetPresenter::run(applet::ConfigSheet& sheet) {
  SheetView view(sheet, resources_);
  messages_.set_parent(&view);
  // singleShot(0) runs the hook from the loop exec() starts, after the window is shown. The view
  // is its context object, so the call is dropped if the view goes first.
  if (on_shown_) QTimer::singleShot(0, &view, [this, &view] { on_shown_(view); });
  const int result = view.exec();
  // Unparented once exec() returns, because the view is destroyed when run() returns.
  messages_.set_parent(nullptr);
  return result == QDialog::Accepted ? applet::SheetResult::kOk : applet::SheetResult::kCancel;
}

}  // namespace applet_view
