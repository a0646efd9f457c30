#pragma once
// The main dialog with every port recorded, over a fake device or (see
// emulated_harness.h) emulated ones on loopback UDP.

#include <unistd.h>

#include <filesystem>

#include "airmast/session/airmast_dlg.h"
#include "airmast/session/tests/fake_device.h"
#include "airmast/session/tests/fake_ports.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box.h"

namespace airmast::testing {

// How a rig builds its pages: the fakes by default; a test of the real
// pages says how to build those.
template <class Pages>
struct PagesFor {
  static Pages make(platform::MessageBox&, platform::OwnAddress&) { return Pages(); }
};

// The main dialog on `loop` over `net`, every other port recorded, its
// settings in a folder of the test's own.
template <class Pages>
struct DialogRig {
  DialogRig(platform::Loop& loop, platform::DatagramSocket& net, std::string own)
      : folder(scratch / "airmast"),
        own_address(std::move(own)),
        settings(folder),
        socket(net, own_address, boxes),
        pages(PagesFor<Pages>::make(boxes, own_address)),
        dlg({loop, socket, own_address, boxes, settings, progress, window, canvas, children, pages, alarm, shell,
             ip_change}) {
    ip_change.boxes = &boxes;
  }

  bool shown(std::string_view text) const {
    for (const auto& t : boxes.texts()) {
      if (t == text) return true;
    }
    return false;
  }

  // The settings folder; it does not exist until the settings are saved.
  koral_testing::ScratchDir scratch;
  std::filesystem::path folder;
  platform::FixedOwnAddress own_address;
  platform::RecordingMessageBox boxes;
  AirmastSettings settings;
  ManagerSocket socket;
  RecordingProgress progress;
  RecordingWindow window;
  RecordingCanvas canvas;
  RecordingChildren children;
  Pages pages;
  RecordingAlarm alarm;
  RecordingShell shell;
  ScriptedIpChange ip_change;
  AirmastDlg dlg;
};

struct FakeDeviceNet {
  platform::VirtualLoop loop;
  FakeDevice device{loop};
};

// One main dialog on the virtual clock with a fake device behind its socket.
struct Harness : FakeDeviceNet, DialogRig<FakePages> {
  explicit Harness(std::string own = "192.168.1.20") : DialogRig(loop, device, std::move(own)) {}

  void run(double seconds) {
    loop.run_for(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
  }
  double now() const { return std::chrono::duration<double>(loop.now()).count(); }

  // Connects to `address` the way the connect dialog does and lets the
  // connect be judged: sent after 1 s, judged a second later, then
  // "Completed Connection." for two seconds.
  void connect_to(const std::string& address) {
    settings.remember_from_connect_dialog(address);
    dlg.connect(1);
    run(4);
  }
  // Connects, logs in with `password` and receives the configuration.
  void log_in(const std::string& address = "192.168.1.5", const std::string& password = "password1") {
    connect_to(address);
    run(2);  // "Completed Connection." stays two seconds
    dlg.passwd().set_password(password);
    dlg.passwd().ok();
    run(0.1);
  }
};

// A search reply from `address` in 192.168.2.0/24 (outside the harness's
// own network, unless the address says otherwise).
inline SearchReplyRecord device_at(const char* address, const char* ssid = "lobby", std::uint32_t channel = 6) {
  SearchReplyRecord r;
  ip_text_to_bytes(address, r.address);
  ip_text_to_bytes("255.255.255.0", r.subnet_mask);
  ip_text_to_bytes("192.168.2.1", r.gateway);
  r.set_ssid(ssid);
  r.channel = channel;
  r.mac = {0x00, 0x0A, 0xFF, 0x1B, 0x2C, 0x3D};
  return r;
}

// What a user types into the IP change dialog to bring a device into the
// harness's network at 192.168.1.30.
inline void into_own_network(IpChange& d) {
  d.ip_address = {192, 168, 1, 30};
  d.gateway = {192, 168, 1, 1};
  d.set_ssid("hall");
  d.channel_index = 2;
  d.password = "password1";
}

}  // namespace airmast::testing
