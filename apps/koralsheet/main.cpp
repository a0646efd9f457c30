// koralsheet: the applet's settings sheet in a window, opened as a
// double-click on the applet opens it (or on a page, as the tray's menu
// asks through Configure), for the adapter of the running driver host.
// With --screenshots it draws each page of the sheet into a PNG file and
// cancels the sheet, which is how the pictures in README are made.

#include <QCoreApplication>
#include <QTabWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "apps/common/command_line.h"
#include "client/applet/applet.h"
#include "client/applet/device_access.h"
#include "client/applet_view/page_view.h"
#include "client/applet_view/qt_sheet_presenter.h"
#include "client/applet_view/sheet_view.h"
#include "client/common/registry_helpers.h"
#include "client/common/resources.h"
#include "platform/registry/registry.h"
#include "platform/system/stop_signals.h"
#include "platform/system/windows_family.h"
#include "platform/ui/display_check.h"
#include "platform/ui/screenshot.h"

namespace {

// Shown in the help text above the options.
constexpr const char* kDescription =
    "Opens the settings sheet of the wireless adapter that the driver host serves\n"
    "(its registry: $KORAL_REGISTRY; its socket: $KORAL_IOC_SOCKET).";

// The signal exits are 128 plus the signal number, as main computes them: SIGINT 2 gives 130,
// SIGTERM 15 gives 143.
constexpr const char* kFooter =
    "Without a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it exits with status 2.\n"
    "Exit status: 0 the sheet was shown, 1 no sheet was shown (no adapter, the driver\n"
    "cannot be reached, a sheet is already open), 2 usage or no display, 130 (143)\n"
    "ended by SIGINT (SIGTERM), which cancels the sheet.";

// "Link Status" -> "link-status".
std::string file_name(const QString& caption) {
  // Letters and digits are kept in lower case and every other character becomes '-', so "Link
  // Status" becomes "link-status".
  std::string out;
  for (const QChar c : caption.toLower()) out += c.isLetterOrNumber() ? static_cast<char>(c.toLatin1()) : '-';
  return out;
}

// Each tab is made current before it is captured, so every picture shows its own page. Files are
// numbered from 1 in tab order, a failed write does not stop the pages after it, and any failure
// makes the result false.
bool write_pages(applet_view::SheetView& view, const std::filesystem::path& dir) {
  bool ok = true;
  for (int i = 0; i < view.tabs().count(); ++i) {
    view.tabs().setCurrentIndex(i);
    const auto path = dir / (std::to_string(i + 1) + "-" + file_name(view.tabs().tabText(i)) + ".png");
    if (platform::save_screenshot(view, QString::fromStdString(path.string()))) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "koralsheet: cannot write %s\n", path.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) try {
  std::string page;
  std::string shots;
  auto app = koral_cli::make_app("koralsheet", kDescription);
  app->add_option("--page", page, "Start on a page as the tray asks for it (through Configure, action 3)")
      ->type_name("WORD")
      ->check(CLI::IsMember({"CONFIGURE", "WEP", "STATUS", "ABOUT"}, CLI::ignore_case));
  app->add_option("--screenshots", shots, "Write each page as DIR/<n>-<page>.png, then cancel the sheet")
      ->type_name("DIR");
  app->footer(kFooter);
  // parse gives an exit status when the command line alone settles the run, as with help or a
  // usage error; otherwise the sheet is opened.
  if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;
  if (!platform::check_display("koralsheet")) return platform::kNoDisplayExit;

  const client::Resources resources = client::Resources::load();
  auto presenter = applet_view::QtSheetPresenter::create("koralsheet", resources);
  // Failing to create the Qt presenter is treated like a missing display, with the same exit
  // status.
  if (!presenter) return platform::kNoDisplayExit;
  platform::Registry registry(platform::Registry::default_location());
  client::RegistryHelpers helpers(registry, platform::windows_family());
  applet::KoralIoc device;
  applet::TrayControl tray = applet::TrayControl::from_environment(helpers);
  applet::Applet applet({helpers, device, *presenter, tray, resources});
  // SIGINT or SIGTERM cancels an open sheet and ends the program.
  platform::StopSignals stop;
  // Without a signal descriptor, nothing is watched, so signals cannot cancel the sheet through
  // the loop.
  if (stop.fd() >= 0) {
    presenter->loop().watch_fd(stop.fd(), platform::kReadable, [&](unsigned) {
      // take consumes the pending signal, and leaving the Qt loop with 1 cancels the open sheet;
      // the signal itself stays visible to received, which decides the exit status further down.
      if (stop.take()) QCoreApplication::exit(1);
    });
  }

  bool shots_ok = true;
  // The callback runs once the sheet is shown: it writes every page, then rejects the sheet so the
  // run returns on its own, without waiting for a person.
  if (!shots.empty()) {
    std::filesystem::create_directories(shots);
    presenter->on_shown([&](applet_view::SheetView& view) {
      shots_ok = write_pages(view, shots);
      view.reject();
    });
  }
  // Without a page the applet is started as on a double-click, initialised first; with one it goes
  // through Configure, action 3, with the page word as the request's third field.
  if (page.empty()) {
    applet.cpl_applet(applet::CPL_INIT, 0, 0);
    applet.cpl_applet(applet::CPL_DBLCLK, 0, 0);
  } else {
    const applet::ConfigureRequest request{"", "", page.c_str()};
    const char* status = nullptr;
    applet.configure(3, &request, &status);
  }
  if (stop.received()) {
    std::fprintf(stderr, "koralsheet: ended by %s\n", platform::stop_signal_name(stop.received()));
    return 128 + stop.received();
  }
  // No sheet was run when the applet found no adapter or a sheet was already open, per the
  // message.
  if (applet.sheets_run() == 0) {
    std::fprintf(stderr, "koralsheet: no sheet was shown (no adapter found, or a sheet is already open)\n");
    return 1;
  }
  // A sheet shown with any screenshot left unwritten still exits with 1.
  return shots_ok ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "koralsheet: %s\n", e.what());
  return 1;
} catch (...) {
  std::fprintf(stderr, "koralsheet: failed for an unknown reason\n");
  return 1;
}
