#pragma once
// The program's windows as the program builds them, against devices emulated
// on loopback UDP and on the virtual clock: only the message boxes, the file
// dialogs, the download, the browser and the IP change prompt are played by
// the test.

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "airmast/session/tests/emulated_harness.h"
#include "airmast/views/ip_addr_edit.h"
#include "airmast/views/tests/views_rig.h"
#include "apps/airmast/airmast_app.h"

namespace airmast::window::testing {

using namespace airmast::testing;

struct AppRig : EmulatedNet {
  AppRig()
      : own_address(net.host(1)),
        app(AppPorts{loop, udp, own_address, boxes, scratch / "airmast", http, files, ip_change, shell, &firmware}),
        prefix(net.prefix()) {
    ip_change.boxes = &boxes;
    app.window().set_about([this] { ++abouts; });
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
      // The window's paint events, as its event loop would run them.
      QCoreApplication::processEvents();
      if (answer_logins && app.passwd().isVisible()) {
        QTest::keyClicks(app.passwd().password(), "password1");
        app.passwd().ok_button()->click();
      }
    }
  }

  // A left click at the middle of `hotspot`, as the user makes it.
  void click(int hotspot) {
    const Rect& r = kHotspotRects[static_cast<std::size_t>(hotspot)];
    QTest::mouseClick(&app.window(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }

  // The connect dialog (the Connect button unless it is up already), an address typed into the connect dialog, "Connect",
  // and the login.
  void connect(const std::string& host) {
    if (!app.comm_port().isVisible()) click(kConnect);
    EXPECT_TRUE(app.comm_port().isVisible());
    app.comm_port().address()->model().focus();
    QTest::keyClicks(app.comm_port().address(), QString::fromStdString(host));
    app.comm_port().connect_button()->click();
    run(6);
  }

  koral_testing::ScratchDir scratch;
  platform::FixedOwnAddress own_address;
  platform::RecordingMessageBox boxes;
  views::testing::ScriptedFiles files;
  views::testing::ScriptedHttp http;
  ScriptedIpChange ip_change;
  RecordingShell shell;
  views::testing::FirmwareWatch firmware;
  AirmastApp app;
  std::string prefix;
  int abouts = 0;
  bool answer_logins = true;
};

}  // namespace airmast::window::testing
