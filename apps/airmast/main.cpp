// airmast: the access point manager on the desktop. One skinned window holds
// the session with one device: connect or search, log in, then the six
// pages of its configuration; the alarm window watches its cable and radio.

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "airmast/views/file_chooser.h"
#include "apps/common/command_line.h"
#include "airmast/views/ip_change_view.h"
#include "apps/airmast/airmast_app.h"
#include "platform/http/http_download.h"
#include "platform/net/datagram_socket.h"
#include "platform/net/own_address.h"
#include "platform/net/udp_socket.h"
#include "platform/ui/display_check.h"
#include "platform/ui/qt_loop.h"
#include "platform/ui/qt_message_box.h"
#include "platform/ui/qt_text.h"

namespace {

// Starts the desktop program. main parses the command line, where --own-address must be IPv4 text,
// refuses to start without a display, and hands over to run. run builds the Qt application and the
// platform services, gives them to AirmastApp as one bundle of ports, and parents the message
// boxes and IP change prompt to its window. It then opens the window and runs Qt's event loop
// until the window closes. An unknown own address, or any exception that escapes, ends the program
// with status 1.
constexpr const char* kFooter =
    "Settings (remembered addresses, the alarm reports) live in $AIRMAST_HOME,\n"
    "else $XDG_CONFIG_HOME/airmast, else ~/.config/airmast, shared with airmastctl.\n"
    "Without a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it exits with\n"
    "status 2. Exit status: 0 the window was closed, 1 it could not start, 2 usage\n"
    "or no display.";

// The shell port on the desktop: each URL the model asks to open goes to the desktop's default
// handler through QDesktopServices.
class DesktopShell final : public airmast::Shell {
 public:
  void open_url(std::string_view url) override { QDesktopServices::openUrl(QUrl(platform::qt_text(url))); }
};

// QApplication keeps argc and argv for its life.
std::unique_ptr<QApplication> make_application() {
  // These are static so that argc and argv outlive the QApplication the caller keeps. Only the
  // program name is passed, so Qt sees none of the command line, which the CLI parser has already
  // read.
  static int argc = 1;
  static char name[] = "airmast";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

int run(const std::optional<std::string>& own_address) {
  // Made first, because the widgets built below need a QApplication to exist already.
  auto app = make_application();
  platform::QtLoop loop;
  platform::UdpSocket udp(loop);
  std::unique_ptr<platform::OwnAddress> own;
  // A given --own-address is used as it stands; otherwise the host supplies the address, which the
  // help text says is $KORAL_OWN_ADDRESS, else the host name's first address.
  if (own_address) {
    own = std::make_unique<platform::FixedOwnAddress>(*own_address);
  } else {
    own = std::make_unique<platform::HostOwnAddress>();
  }
  // An empty lookup means no address is known, and the program stops with status 1 before any
  // window is built.
  if (own->lookup().empty()) {
    std::fprintf(stderr, "airmast: the PC's own address is unknown; give it with --own-address\n");
    return 1;
  }
  platform::QtMessageBox boxes;
  platform::CurlDownload http(loop);
  airmast::views::QtFileChooser files;
  DesktopShell shell;
  // Declared before ip_change so that its lambda can capture it; the lambda reads program only
  // when it runs, so program must have been assigned by then.
  std::unique_ptr<airmast::window::AirmastApp> program;
  airmast::views::QtIpChangePrompt ip_change(boxes, [&program] { return program->dlg().caption(); });
  program = std::make_unique<airmast::window::AirmastApp>(airmast::window::AppPorts{
      loop, udp, *own, boxes, airmast::AirmastSettings::default_folder(), http, files, ip_change, shell});
  // The window exists only once AirmastApp does, so the boxes and the prompt get their parent here
  // rather than at construction.
  boxes.set_parent(&program->window());
  ip_change.set_parent(&program->window());
  program->open();
  // Blocks until Qt's event loop quits. Its result is dropped, and a closed window always reports
  // 0.
  QApplication::exec();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::optional<std::string> own_address;
    auto app = koral_cli::make_app("airmast",
                                   "The access point manager: connect to an access point or bridge (or search\n"
                                   "the PC's own network for them), log in and change its configuration, its\n"
                                   "MAC filter lists and its firmware; the alarm window reports its alarms.");
    // The validator accepts the text when it returns an empty string and rejects it with the
    // message otherwise.
    app->add_option("--own-address", own_address,
                    "The PC's address to announce (else $KORAL_OWN_ADDRESS, else the first address of the host name)")
        ->type_name("A")
        ->check(CLI::Validator(
            [](std::string& text) {
              std::uint32_t parsed = 0;
              return platform::parse_ipv4(text, parsed) ? std::string() : "not an IPv4 address: " + text;
            },
            "", ""));
    app->footer(kFooter);
    // A value from parse is the status to exit with at once, for help or a usage error, before
    // anything is built.
    if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;
    // Checked before run builds the QApplication, so a headless start ends with kNoDisplayExit.
    if (!platform::check_display("airmast")) return platform::kNoDisplayExit;
    return run(own_address);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "airmast: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "airmast: failed\n");
    return 1;
  }
}
