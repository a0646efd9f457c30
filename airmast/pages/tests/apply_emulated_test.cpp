// "Apply Changes" from the pages against an emulated device on loopback
// UDP, on the virtual clock: the device checks the record, takes a good one
// with a restart and comes back at its new address, where the manager finds
// it again.

#include <gtest/gtest.h>

#include "airmast/pages/config_page_set.h"
#include "airmast/session/tests/harness.h"
#include "platform/net/udp_socket.h"
#include "sim/ap/ap_emulator.h"

namespace airmast::testing {
namespace {

struct Rig {
  // A /24 of our own: the process id keeps concurrent runs apart.
  explicit Rig(int net)
      : prefix("127." + std::to_string(::getpid() % 200 + 20) + "." + std::to_string(net) + "."),
        folder(scratch / "airmast"),
        udp(loop),
        emulator(loop),
        own_address(prefix + "1"),
        settings(folder),
        socket(udp, own_address, boxes),
        pages(PageContext{boxes, [] { return std::string_view("Airmast"); }}, own_address),
        dlg({loop, socket, own_address, boxes, settings, progress, window, canvas, children, pages, alarm, shell,
             ip_change}) {}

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
};

bool shown(const Rig& r, std::string_view text) {
  const auto texts = r.boxes.texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ApplyToEmulatedDevice, TheDeviceRestartsAtItsNewAddressAndTheManagerFollowsIt) {
  Rig r(191);
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  EXPECT_EQ(r.pages.general().ssid(), "lobby");
  EXPECT_EQ(r.pages.stations().rows().size(), 2u);

  Ipv4Bytes moved{};
  ip_text_to_bytes(r.prefix + "40", moved);
  r.pages.general().set_ip_address(moved);
  r.pages.general().set_ssid("yard");
  r.pages.general().set_channel_index(10);
  ASSERT_TRUE(r.dlg.command(DlgCommand::Apply));
  r.run(0.5);
  EXPECT_TRUE(shown(r, "Succeed Apply Changes"));
  EXPECT_EQ(device.restarts(), 1);
  EXPECT_FALSE(r.dlg.session_open());

  r.run(15);
  EXPECT_TRUE(r.dlg.config_loaded());
  EXPECT_EQ(r.socket.target_host(), r.prefix + "40");
  EXPECT_EQ(r.settings.current_address(), r.prefix + "40");
  EXPECT_EQ(ip_bytes_to_text(device.address()), r.prefix + "40");
  EXPECT_EQ(r.pages.general().ssid(), "yard");
  EXPECT_EQ(r.pages.general().channel_index(), 10);
  EXPECT_EQ(device.restarts(), 1);
}

TEST(ApplyToEmulatedDevice, ARecordTheDeviceRefusesIsAnsweredWithFailureAndReadAgain) {
  Rig r(192);
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  Ipv4Bytes broadcast{};
  ip_text_to_bytes(r.prefix + "255", broadcast);
  r.pages.general().set_ip_address(broadcast);
  r.pages.general().set_ssid("never");
  ASSERT_TRUE(r.dlg.command(DlgCommand::Apply));
  r.run(3);
  EXPECT_TRUE(shown(r, "Failed Apply Changes"));
  EXPECT_EQ(device.restarts(), 0);
  // Read again: the page shows the device's values, not the refused ones.
  EXPECT_EQ(r.pages.general().ssid(), "lobby");
  EXPECT_EQ(ip_bytes_to_text(r.pages.general().ip_address()), r.prefix + "2");
  EXPECT_TRUE(r.dlg.session_open());
}

TEST(ApplyToEmulatedDevice, APageThatRefusesItsValuesStopsApplyBeforeThePassword) {
  Rig r(193);
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  auto& radius = r.pages.radius().edit();
  radius.dhcp_use = 1;
  radius.lease_days = radius.lease_hours = radius.lease_minutes = 0;
  EXPECT_TRUE(r.dlg.command(DlgCommand::Apply));
  EXPECT_TRUE(shown(r, "Invalid Lease Duration(Lease Duration > 1 Minute)"));
  EXPECT_FALSE(r.dlg.passwd().visible());
  r.run(2);
  EXPECT_FALSE(shown(r, "Succeed Apply Changes"));
  EXPECT_EQ(device.restarts(), 0);
}

}  // namespace
}  // namespace airmast::testing
