#pragma once
// The manager with its windows against devices emulated on loopback UDP, on
// the virtual clock: the main dialog's pages, progress dialog, child windows
// and alarm window are the views of this library over their models, as the
// program puts them together; only the skin, the shell and the message boxes
// are recorded. The user is played through the widgets.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "airmast/pages/firmware_link.h"
#include "airmast/pages/prog_dlg.h"
#include "airmast/pages/tests/scripted_http.h"
#include "airmast/session/alarm_monitor.h"
#include "airmast/session/tests/emulated_harness.h"
#include "airmast/views/alarm_window_view.h"
#include "airmast/views/dialog_windows.h"
#include "airmast/views/file_chooser.h"
#include "airmast/views/local_conn_view.h"
#include "airmast/views/page_stack.h"
#include "airmast/views/prog_dlg_view.h"
#include "airmast/views/session_dialog_views.h"

namespace airmast::views::testing {

using namespace airmast::testing;

// File dialogs answered by the test: the next path for each, or a cancel.
struct ScriptedFiles final : FileChooser {
  std::optional<std::string> open_file(const FileRequest& r) override {
    requests.push_back(r);
    return std::exchange(next, std::nullopt);
  }
  std::optional<std::string> save_file(const FileRequest& r) override {
    requests.push_back(r);
    return std::exchange(next, std::nullopt);
  }
  std::optional<std::string> next;
  std::vector<FileRequest> requests;
};

// Hands the firmware page's progress on to whoever the test names.
struct FirmwareWatch final : FirmwareObserver {
  void firmware_progress(const FirmwareProgress& p) override {
    if (target) target->firmware_progress(p);
  }
  void firmware_outcome(FirmwareOutcome o) override {
    if (target) target->firmware_outcome(o);
  }
  FirmwareObserver* target = nullptr;
};

struct ViewsRig : EmulatedNet {
  ViewsRig()
      : folder(scratch / "airmast"),
        own_address(net.host(1)),
        settings(folder),
        socket(udp, own_address, boxes),
        pages(PageContext{boxes, caption()}, own_address),
        link(socket, settings, [this] { dlg.ask_password(); }),
        firmware(PageContext{boxes, caption()},
                 TabFive::Ports{loop, link, http, [] { return std::string("firmware.example"); },
                                [this] { return scratch.path().string() + "/"; }, caption(),
                                [this] { return pages.device_type(); }}),
        stack((pages.attach_firmware(&firmware), pages),
              PageStack::Ports{boxes, caption(), files,
                               PageActions{[this] { dlg.command(DlgCommand::Apply); }, {},
                                           [this] { dlg.command(DlgCommand::RefreshStations); }},
                               {},
                               &firmware_watch}),
        progress_model([](const std::string&) { return true; }),
        progress(progress_model),
        monitor({loop, boxes, alarm, windows, scratch.path().string() + "/"}),
        dlg({loop, socket, own_address, boxes, settings, progress, window, canvas, windows, stack, alarm, shell,
             ip_change}),
        comm_port(dlg.comm_port(), boxes),
        passwd(dlg.passwd()),
        chg_passwd(dlg.chg_passwd()),
        local_conn(dlg.local_conn()),
        prefix(net.prefix()) {
    ip_change.boxes = &boxes;
    alarm.set_monitor(&monitor);
    monitor.attach([this] { return dlg.alarm_state(); }, [this] { dlg.clear_busy(); });
    windows.attach(ChildDialog::CommPort, &comm_port);
    windows.attach(ChildDialog::Passwd, &passwd);
    windows.attach(ChildDialog::ChgPasswd, &chg_passwd);
    windows.attach(ChildDialog::LocalConn, &local_conn);
    windows.attach(ChildDialog::Alarm, &alarm);
  }

  std::function<std::string_view()> caption() {
    return [this] { return dlg.caption(); };
  }

  sim::ApDevice& add(const std::string& host, std::string ssid = "lobby") {
    return add_emulated_device(emulator, host, std::move(ssid));
  }

  // The clock runs; whenever the login window is up, the user types the
  // password into it and presses OK.
  void run(double seconds) {
    const auto end = loop.now() + std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
    while (loop.now() < end) {
      loop.run_for(std::chrono::milliseconds(100));
      if (passwd.isVisible()) {
        QTest::keyClicks(passwd.password(), "password1");
        passwd.ok_button()->click();
      }
    }
  }

  // The connect dialog, an address typed into it, "Connect", the login.
  void connect(const std::string& host) {
    dlg.command(DlgCommand::Connect);
    EXPECT_TRUE(comm_port.isVisible());
    comm_port.address()->model().focus();
    QTest::keyClicks(comm_port.address(), QString::fromStdString(host));
    comm_port.connect_button()->click();
    run(6);
  }

  bool shown(std::string_view text) const {
    for (const auto& t : boxes.texts()) {
      if (t == text) return true;
    }
    return false;
  }

  koral_testing::ScratchDir scratch;
  std::filesystem::path folder;
  platform::FixedOwnAddress own_address;
  platform::RecordingMessageBox boxes;
  AirmastSettings settings;
  ManagerSocket socket;
  ScriptedFiles files;
  ScriptedHttp http;
  FirmwareWatch firmware_watch;
  ConfigPageSet pages;
  SocketFirmwareLink link;
  TabFive firmware;
  PageStack stack;
  ProgDlg progress_model;
  ProgDlgView progress;
  DialogWindows windows;
  AlarmWindowView alarm;
  AlarmMonitor monitor;
  RecordingWindow window;
  RecordingCanvas canvas;
  RecordingShell shell;
  ScriptedIpChange ip_change;
  AirmastDlg dlg;
  CommPortView comm_port;
  PasswdView passwd;
  ChgPasswdView chg_passwd;
  LocalConnView local_conn;
  std::string prefix;
};

}  // namespace airmast::views::testing
