// The main dialog against emulated devices on real loopback UDP, on the
// virtual clock: what a user sees from search to restart with devices that
// behave as the real ones do. Each test has its own /24 in 127/8.

#include <gtest/gtest.h>

#include "airmast/session/tests/harness.h"
#include "platform/net/udp_socket.h"
#include "sim/ap/ap_emulator.h"

namespace airmast::testing {
namespace {

struct EmulatedHarness {
  explicit EmulatedHarness(int net)
      : prefix("127.0." + std::to_string(net) + "."),
        folder(scratch / "airmast"),
        udp(loop),
        emulator(loop),
        own_address(prefix + "1"),
        settings(folder),
        socket(udp, own_address, boxes),
        dlg({loop, socket, own_address, boxes, settings, progress, window, canvas, children, pages, alarm, shell,
             ip_change}) {
    ip_change.boxes = &boxes;
  }

  sim::ApDevice& add(const std::string& host, std::string ssid = "lobby", std::string segment = {}) {
    sim::DeviceSetup setup;
    ip_text_to_bytes(host, setup.address);
    if (!segment.empty()) ip_text_to_bytes(segment, setup.segment);
    setup.ssid = std::move(ssid);
    setup.password = "password1";
    std::string error;
    sim::ApDevice* d = emulator.add_device(setup, &error);
    EXPECT_NE(d, nullptr) << error;
    return *d;
  }
  void run(double seconds) {
    loop.run_for(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
  }
  // The login dialog answered as a user would, each time it is shown.
  void answer_logins(std::string password) {
    password_ = std::move(password);
    answering_ = true;
  }
  void pump_logins() {
    if (answering_ && dlg.passwd().visible()) {
      dlg.passwd().set_password(password_);
      dlg.passwd().ok();
    }
  }
  void run_answering(double seconds) {
    const auto end = loop.now() + std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
    while (loop.now() < end) {
      run(0.1);
      pump_logins();
    }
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
  FakePages pages;
  RecordingAlarm alarm;
  RecordingShell shell;
  ScriptedIpChange ip_change;
  AirmastDlg dlg;
  std::string password_;
  bool answering_ = false;
};

TEST(EmulatedDevices, SearchFindsTheSegmentThenConnectAndLogin) {
  EmulatedHarness h(181);
  h.add(h.prefix + "2", "lobby");
  h.add(h.prefix + "3", "yard");
  h.add("127.0.182.2", "elsewhere");
  h.dlg.search(1);
  h.run(15);
  ASSERT_TRUE(h.dlg.local_conn().visible()) << (h.boxes.texts().empty() ? "" : h.boxes.texts().back());
  std::vector<std::string> found;
  for (const auto& row : h.dlg.local_conn().rows()) found.push_back(row.address + " " + row.ssid);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{h.prefix + "2 lobby", h.prefix + "3 yard"}));

  const auto& rows = h.dlg.local_conn().rows();
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.address == h.prefix + "2"; });
  h.dlg.local_conn().select(static_cast<int>(it - rows.begin()));
  h.answer_logins("password1");
  h.dlg.local_conn().connect();
  h.run_answering(6);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_TRUE(h.dlg.config_loaded());
  ASSERT_EQ(h.pages.records.size(), 1u);
  EXPECT_EQ(h.pages.records[0].size(), kConfigRecordSize);
  EXPECT_TRUE(h.emulator.device(h.prefix + "2")->logged_in());
  EXPECT_TRUE(h.boxes.texts().empty()) << h.boxes.texts().front();
  EXPECT_EQ(h.settings.current_address(), h.prefix + "2");

  // Keep-alives hold the session as long as the device answers them.
  h.run(60);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_FALSE(h.pages.gauges.empty());
}

TEST(EmulatedDevices, ResetRestartsTheDeviceAndTheSessionComesBack) {
  EmulatedHarness h(183);
  sim::ApDevice& device = h.add(h.prefix + "2");
  h.settings.remember_from_connect_dialog(h.prefix + "2");
  h.answer_logins("password1");
  h.dlg.connect(1);
  h.run_answering(5);
  ASSERT_TRUE(h.dlg.config_loaded());
  h.dlg.mouse_down(50, 260);
  h.run_answering(0.5);
  EXPECT_TRUE(std::find(h.boxes.texts().begin(), h.boxes.texts().end(), "Succeed Reset Access Point") !=
              h.boxes.texts().end());
  EXPECT_EQ(device.restarts(), 1);
  h.run(70);  // a second's pause, the minute's wait for the restart, the connect
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_TRUE(h.dlg.config_loaded());
  EXPECT_EQ(h.pages.records.size(), 2u);
}

TEST(EmulatedDevices, ThreeWrongPasswordsEndTheSessionOnTheDeviceToo) {
  EmulatedHarness h(184);
  sim::ApDevice& device = h.add(h.prefix + "2");
  h.settings.remember_from_connect_dialog(h.prefix + "2");
  h.answer_logins("not-the-password");
  h.dlg.connect(1);
  h.run_answering(10);
  EXPECT_EQ(h.boxes.texts(), (std::vector<std::string>(3, "Invalid Password")));
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_FALSE(device.session_holder().has_value());
}

TEST(EmulatedDevices, UnansweredKeepAlivesEndTheSession) {
  EmulatedHarness h(185);
  sim::ApDevice& device = h.add(h.prefix + "2");
  h.settings.remember_from_connect_dialog(h.prefix + "2");
  h.answer_logins("password1");
  h.dlg.connect(1);
  h.run_answering(5);
  ASSERT_TRUE(h.dlg.session_open());
  device.inject({sim::Fault::Kind::kNoReply, MSG_KEEPALIVE_REQ, -1, {}});
  h.run(14);
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_EQ(h.boxes.texts().back(), "Disconnected Access Point. Reconnect the Access Point.");
}

TEST(EmulatedDevices, DeviceOfAnotherNetworkIsMovedIntoOursAndReconnected) {
  EmulatedHarness h(186);
  // Configured for 10.9.9.0/24 but plugged into our segment.
  h.add("127.0.187.9", "stray", h.prefix + "0");
  h.dlg.search(1);
  h.run(15);
  ASSERT_EQ(h.dlg.local_conn().rows().size(), 1u);
  h.dlg.local_conn().select(0);
  h.ip_change.fill = [&](IpChange& d) {
    ip_text_to_bytes(h.prefix + "40", d.ip_address);
    d.password = "password1";
  };
  h.answer_logins("password1");
  h.dlg.local_conn().connect();
  h.run_answering(80);
  EXPECT_TRUE(std::find(h.boxes.texts().begin(), h.boxes.texts().end(), "succeed New Configuration Changes") !=
              h.boxes.texts().end());
  EXPECT_NE(h.emulator.device(h.prefix + "40"), nullptr);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_EQ(h.dlg.current_address(), h.prefix + "40");
}

}  // namespace
}  // namespace airmast::testing
