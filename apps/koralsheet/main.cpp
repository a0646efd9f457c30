// koralsheet: the applet's settings sheet in a window, opened as a
// double-click on the applet opens it (or on a page, as the tray's menu
// asks through Configure), for the adapter of the running driver host.
// With --screenshots it draws each page of the sheet into a PNG file and
// cancels the sheet, which is how the pictures in README are made.

#include <QCoreApplication>
#include <QTabWidget>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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

constexpr const char* kUsage =
    "usage: koralsheet [--page WORD] [--screenshots DIR]\n"
    "  Opens the settings sheet of the wireless adapter that the driver host serves\n"
    "  (its registry: $KORAL_REGISTRY; its socket: $KORAL_IOC_SOCKET).\n"
    "  --page WORD         start on a page as the tray asks for it: CONFIGURE, WEP,\n"
    "                      STATUS or ABOUT (through Configure, action 3)\n"
    "  --screenshots DIR   write each page as DIR/<n>-<page>.png, then cancel the sheet\n"
    "  -h, --help\n"
    "Without a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it exits with status 2.\n"
    "Exit status: 0 the sheet was shown, 1 no sheet was shown (no adapter, the driver\n"
    "cannot be reached, a sheet is already open), 2 usage or no display, 130 (143)\n"
    "ended by SIGINT (SIGTERM), which cancels the sheet.\n";

constexpr const char* kPages[] = {"CONFIGURE", "WEP", "STATUS", "ABOUT"};

bool known_page(const std::string& word) {
  for (const char* p : kPages)
    if (::strcasecmp(p, word.c_str()) == 0) return true;
  return false;
}

// "Link Status" -> "link-status".
std::string file_name(const QString& caption) {
  std::string out;
  for (const QChar c : caption.toLower()) out += c.isLetterOrNumber() ? static_cast<char>(c.toLatin1()) : '-';
  return out;
}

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

int main(int argc, char** argv) {
  std::string page;
  std::string shots;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((arg == "--page" || arg == "--screenshots") && i + 1 < argc) {
      (arg == "--page" ? page : shots) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "koralsheet: unknown or incomplete option '%s'\n%s", arg.c_str(), kUsage);
    return 2;
  }
  if (!page.empty() && !known_page(page)) {
    std::fprintf(stderr, "koralsheet: '%s' is no page (CONFIGURE, WEP, STATUS or ABOUT)\n%s", page.c_str(), kUsage);
    return 2;
  }
  if (!platform::check_display("koralsheet")) return platform::kNoDisplayExit;

  try {
    const client::Resources resources = client::Resources::load();
    auto presenter = applet_view::QtSheetPresenter::create("koralsheet", resources);
    if (!presenter) return platform::kNoDisplayExit;
    platform::Registry registry(platform::Registry::default_location());
    client::RegistryHelpers helpers(registry, platform::windows_family());
    applet::KoralIoc device;
    applet::TrayControl tray = applet::TrayControl::from_environment(helpers);
    applet::Applet applet({helpers, device, *presenter, tray, resources});
    // SIGINT or SIGTERM cancels an open sheet and ends the program.
    platform::StopSignals stop;
    if (stop.fd() >= 0) {
      presenter->loop().watch_fd(stop.fd(), platform::kReadable, [&](unsigned) {
        if (stop.take()) QCoreApplication::exit(1);
      });
    }

    bool shots_ok = true;
    if (!shots.empty()) {
      std::filesystem::create_directories(shots);
      presenter->on_shown([&](applet_view::SheetView& view) {
        shots_ok = write_pages(view, shots);
        view.reject();
      });
    }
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
    if (applet.sheets_run() == 0) {
      std::fprintf(stderr, "koralsheet: no sheet was shown (no adapter found, or a sheet is already open)\n");
      return 1;
    }
    return shots_ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "koralsheet: %s\n", e.what());
    return 1;
  }
}
