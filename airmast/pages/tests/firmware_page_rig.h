#pragma once
// The manager (main dialog, every page, the firmware page attached) against
// devices emulated on loopback UDP, on the virtual clock; a /24 of its own
// from the process id and the test's number.

#include <unistd.h>

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/firmware_link.h"
#include "airmast/session/tests/harness.h"
#include "platform/http/http_download.h"
#include "platform/net/udp_socket.h"
#include "sim/ap/ap_emulator.h"

namespace airmast::testing {

struct FirmwarePageRig {
  // A /24 of our own: the process id keeps concurrent runs apart.
  explicit FirmwarePageRig(int net)
      : prefix("127." + std::to_string(::getpid() % 200 + 20) + "." + std::to_string(net) + "."),
        folder(scratch / "airmast"),
        udp(loop),
        emulator(loop),
        own_address(prefix + "1"),
        settings(folder),
        socket(udp, own_address, boxes),
        pages(PageContext{boxes, [] { return std::string_view("Airmast"); }}, own_address),
        dlg({loop, socket, own_address, boxes, settings, progress, window, canvas, children, pages, alarm, shell,
             ip_change}),
        http(loop),
        link(socket, settings, [this] { dlg.ask_password(); }),
        firmware(PageContext{boxes, [] { return std::string_view("Airmast"); }},
                 TabFive::Ports{loop, link, http, [] { return std::string("127.0.0.1"); },
                                [this] { return folder.string() + "/"; }, [this] { return dlg.caption(); },
                                [this] { return pages.device_type(); }}) {
    pages.attach_firmware(&firmware);
  }

  sim::ApDevice& add(const std::string& host) {
    sim::DeviceSetup setup;
    ip_text_to_bytes(host, setup.address);
    setup.ssid = "lobby";
    setup.password = "password1";
    std::string error;
    sim::ApDevice* d = emulator.add_device(setup, &error);
    EXPECT_NE(d, nullptr) << error;
    return *d;
  }
  // Runs the clock, answering the login dialog whenever it shows.
  void run(double seconds) {
    const auto end = loop.now() + std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
    while (loop.now() < end) {
      loop.run_for(std::chrono::milliseconds(100));
      if (dlg.passwd().visible()) {
        dlg.passwd().set_password("password1");
        dlg.passwd().ok();
      }
    }
  }
  void connect(const std::string& host) {
    settings.remember_from_connect_dialog(host);
    dlg.connect(1);
    run(5);
  }

  std::string prefix;
  koral_testing::ScratchDir scratch;
  std::filesystem::path folder;
  platform::VirtualLoop loop;
  platform::UdpSocket udp;
  sim::ApEmulator emulator;
  platform::FixedOwnAddress own_address;
  platform::RecordingMessageBox boxes;
  AirmastSettings settings;
  ManagerSocket socket;
  RecordingProgress progress;
  RecordingWindow window;
  RecordingCanvas canvas;
  RecordingChildren children;
  ConfigPageSet pages;
  RecordingAlarm alarm;
  RecordingShell shell;
  ScriptedIpChange ip_change;
  AirmastDlg dlg;
  platform::CurlDownload http;
  SocketFirmwareLink link;
  TabFive firmware;
};

inline bool shown(const FirmwarePageRig& r, std::string_view text) {
  const auto texts = r.boxes.texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace airmast::testing
