// koralsta: the status tray. It shows the adapter's link quality as its
// notification icon, switches the radio and opens the applet's pages; on a
// terminal (--console, or wherever no display or no system tray is) it
// prints each change of the icon, its tip and the radio as one line and
// takes the menu's commands from its input.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "client/applet/device_access.h"
#include "client/applet/tray_control.h"
#include "client/applet_view/about_dialog.h"
#include "client/common/registry_helpers.h"
#include "client/common/resources.h"
#include "client/tray/applet_library.h"
#include "client/tray/console_shell.h"
#include "client/tray/start_up.h"
#include "client/tray/tray_window.h"
#include "client/tray_view/qt_tray_shell.h"
#include "platform/registry/registry.h"
#include "platform/system/service_status.h"
#include "platform/system/window_messages.h"
#include "platform/system/windows_family.h"
#include "platform/ui/display_check.h"
#include "platform/ui/qt_loop.h"
#include "platform/ui/screenshot.h"

namespace {

constexpr const char* kDescription =
    "The status tray of the wireless adapter that the driver host serves (its\n"
    "registry: $KORAL_REGISTRY; its socket: $KORAL_IOC_SOCKET). One runs per\n"
    "user: a second start passes its word to it and leaves.";

constexpr const char* kFooter =
    "Words: STOP ends the running tray (started alone: leaves at once); START starts\n"
    "the tray and leaves a running one alone; CONFIGURE opens the configuration page\n"
    "once the tray runs; INSTALL opens the applet for an install once the tray runs;\n"
    "with no word a running tray opens the configuration page.\n"
    "On the console the commands are one a line from the input: click, right-click,\n"
    "double-click, long-press, configure, status, about, wep, radio on, radio off,\n"
    "exit, remove, about-tray, or a menu command's number.\n"
    "The wireless service's state stands in $KORAL_RUNTIME_DIR/services/WZCSVC.";

// words are the positional arguments, handed to the tray's own command-line reading in run.
struct Options {
  bool console = false;
  std::string screenshots;
  std::vector<std::string> words;
};

// QApplication keeps argc and argv for its life.
std::unique_ptr<QApplication> make_application() {
  // Static, so argc and argv outlive this call as the application needs; argv ends in a null
  // pointer and carries only the program's name, so no user argument reaches Qt.
  static int argc = 1;
  static char name[] = "koralsta";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

// Needs a display, and exits with 1 when the resources hold no tray menu. The other pictures are
// still attempted after a failed write, and any failure makes the exit status 1.
int write_screenshots(const std::filesystem::path& dir) {
  if (!platform::check_display("koralsta")) return platform::kNoDisplayExit;
  auto app = make_application();
  const client::Resources resources = client::Resources::load();
  tray_view::QtTrayShell shell(resources);
  const client::ResMenu* res_menu = resources.menu(tray::IDR_TRAY_MENU);
  if (!res_menu) {
    std::fprintf(stderr, "koralsta: KORALRES (%s) holds no tray menu\n", resources.origin().c_str());
    return 1;
  }
  tray::TrayMenu menu(*res_menu);
  menu.check_radio(1, tray::ID_RADIO_ON, tray::ID_RADIO_OFF, tray::ID_RADIO_ON);
  std::filesystem::create_directories(dir);
  bool ok = true;
  const auto save = [&](QWidget& widget, const char* file) {
    const auto path = dir / file;
    if (platform::save_screenshot(widget, QString::fromStdString(path.string()))) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "koralsta: cannot write %s\n", path.c_str());
      ok = false;
    }
  };
  auto shown = shell.build_menu(menu, 1);
  save(*shown, "tray-menu.png");
  auto question = shell.build_exit_question(nullptr);
  save(*question, "tray-exit.png");
  applet_view::AboutDialog about(tray::TrayWindow::about_box(), resources);
  save(about, "tray-about.png");
  return ok ? 0 : 1;
}

// SIGTERM and SIGINT end the tray as "STOP" does.
int watch_stop_signals(platform::Loop& loop, tray::TrayWindow& window) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  const int fd = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd >= 0) {
    loop.watch_fd(fd, platform::kReadable, [fd, &window](unsigned) {
      signalfd_siginfo info{};
      if (::read(fd, &info, sizeof info) == sizeof info) window.end();
    });
  }
  return fd;
}

int run(const Options& options) {
  tray::CommandLine line = tray::CommandLine::from_arguments(options.words);
  const platform::NamedMutex mutex(tray::kTrayMutexName);
  // kExit means start_up has dealt with the word itself, for example by passing it to the tray
  // that already runs, so this process leaves with 0.
  if (tray::start_up(line, mutex, platform::broadcast_message) == tray::StartOutcome::kExit) return 0;

  const client::Resources resources = client::Resources::load();
  platform::Registry registry(platform::Registry::default_location());
  client::RegistryHelpers helpers(registry, platform::windows_family());
  applet::KoralIoc ioc;
  tray::KoralCfgLibrary library;
  applet::TrayControl control = applet::TrayControl::from_environment(helpers);

  // The environment variable turns on the console only when it is set and not empty.
  bool console = options.console || (std::getenv("KORAL_TRAY_CONSOLE") && *std::getenv("KORAL_TRAY_CONSOLE"));
  std::unique_ptr<QApplication> app;
  if (!console && platform::missing_display([](const char* n) { return std::getenv(n); })) {
    std::fprintf(stderr, "koralsta: no display: following the adapter on the console\n");
    console = true;
  }
  // The QApplication is needed before asking for a system tray, and is dropped again when none is
  // available, before the console takes over.
  if (!console) {
    app = make_application();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      std::fprintf(stderr, "koralsta: no system tray here: following the adapter on the console\n");
      app.reset();
      console = true;
    }
  }

  // Both branches build their services with this; every capture is by reference, so helpers, ioc,
  // library, resources and control must outlive the window, which they do as locals of run.
  const auto services = [&](platform::Loop& loop, tray::TrayShell& shell) {
    return tray::TrayServices{loop,
                              ioc,
                              helpers,
                              resources,
                              shell,
                              library,
                              [&control] { control.remove_entries(); },
                              platform::query_service_state,
                              platform::broadcast_message};
  };

  int signals = -1;
  if (console) {
    // The applet's sheets then run on the console too.
    ::setenv("KORAL_CFG_CONSOLE", "1", 0);
    platform::RealLoop loop;
    tray::ConsoleShell shell;
    tray::TrayWindow window(services(loop, shell), line);
    shell.attach(loop, window, [&loop] { loop.quit(); });
    signals = watch_stop_signals(loop, window);
    std::printf("koralsta: following the adapter (KORALRES: %s)\n", resources.origin().c_str());
    std::fflush(stdout);
    window.start();
    window.activated();
    // start and activated may already end the window, in which case the loop is never entered.
    if (!window.ended()) loop.run();
  } else {
    platform::QtLoop loop;
    tray_view::QtTrayShell shell(resources);
    tray::TrayWindow window(services(loop, shell), line);
    shell.attach(window, [] { QApplication::quit(); });
    signals = watch_stop_signals(loop, window);
    window.start();
    window.activated();
    if (!window.ended()) app->exec();
  }
  // Closed only after the window and its loop are gone, and only if signalfd gave a descriptor.
  if (signals >= 0) ::close(signals);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options;
    auto app = koral_cli::make_app("koralsta", kDescription);
    app->add_flag("--console", options.console,
                  "No window: each change of the icon, its tip and the radio is one line, commands are read from "
                  "the input (also where no display or system tray is, or when $KORAL_TRAY_CONSOLE is set)");
    app->add_option("--screenshots", options.screenshots,
                    "Draw the extended menu, the exit question and the About box into DIR/tray-menu.png, "
                    "tray-exit.png, tray-about.png, and leave")
        ->type_name("DIR");
    app->add_option("WORD", options.words, "STOP, START, CONFIGURE or INSTALL");
    app->footer(kFooter);
    if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;
    // Screenshots leave before run, so they neither take the tray's mutex nor reach a running
    // tray.
    if (!options.screenshots.empty()) return write_screenshots(options.screenshots);
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "koralsta: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "koralsta: failed for a reason it cannot name\n");
    return 1;
  }
}
