#pragma once
// One main dialog on the virtual clock with every port recorded and a fake
// device behind its socket.

#include <unistd.h>

#include <filesystem>

#include "airmast/session/airmast_dlg.h"
#include "airmast/session/tests/fake_device.h"
#include "airmast/session/tests/fake_ports.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box.h"

namespace airmast::testing {

struct Harness {
  explicit Harness(std::string own = "192.168.1.20")
      : folder(scratch / "airmast"),
        device(loop),
        own_address(std::move(own)),
        settings(folder),
        socket(device, own_address, boxes),
        dlg({loop, socket, own_address, boxes, settings, progress, window, canvas, children, pages, alarm, shell,
             ip_change}) {
    ip_change.boxes = &boxes;
  }

  void run(double seconds) {
    loop.run_for(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
  }
  double now() const { return std::chrono::duration<double>(loop.now()).count(); }
  bool shown(std::string_view text) const {
    for (const auto& t : boxes.texts()) {
      if (t == text) return true;
    }
    return false;
  }

  // Connects to `address` the way the connect dialog does and lets the
  // connect be judged.
  void connect_to(const std::string& address) {
    settings.remember_from_connect_dialog(address);
    dlg.connect(1);
    run(1.5);
  }
  // Connects, logs in with `password` and receives the configuration.
  void log_in(const std::string& address = "192.168.1.5", const std::string& password = "password1") {
    connect_to(address);
    run(2);  // "Completed Connection." stays two seconds
    dlg.passwd().set_password(password);
    dlg.passwd().ok();
    run(0.1);
  }

  // The settings folder; it does not exist until the settings are saved.
  koral_testing::ScratchDir scratch;
  std::filesystem::path folder;
  platform::VirtualLoop loop;
  FakeDevice device;
  platform::FixedOwnAddress own_address;
  platform::RecordingMessageBox boxes;
  AirmastSettings settings;
  ManagerSocket socket;
  RecordingProgress progress;
  RecordingWindow window;
  RecordingCanvas canvas;
  RecordingChildren children;
  FakePages pages;
  RecordingAlarm alarm;
  RecordingShell shell;
  ScriptedIpChange ip_change;
  AirmastDlg dlg;
};

}  // namespace airmast::testing
