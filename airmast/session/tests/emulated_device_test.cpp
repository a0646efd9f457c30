// The main dialog against emulated devices on real loopback UDP, on the
// virtual clock: what a user sees from search to restart with devices that
// behave as the real ones do.

#include <gtest/gtest.h>

#include "airmast/session/tests/emulated_harness.h"

namespace airmast::testing {
namespace {

using Emulated = EmulatedHarness<>;

TEST(EmulatedDevices, SearchFindsTheSegmentThenConnectAndLogin) {
  Emulated h;
  h.add(h.prefix + "2", "lobby");
  h.add(h.prefix + "3", "yard");
  // A second loopback network. Its device lies outside the harness's own /24, so the search must
  // not list it.
  koral_testing::LoopbackNet elsewhere;
  h.add(elsewhere.host(2), "elsewhere");
  h.dlg.search(1);
  h.run(15);
  // On failure, the message shows the last box text, if there is one.
  ASSERT_TRUE(h.dlg.local_conn().visible()) << (h.boxes.texts().empty() ? "" : h.boxes.texts().back());
  std::vector<std::string> found;
  for (const auto& row : h.dlg.local_conn().rows()) found.push_back(row.address + " " + row.ssid);
  // Replies may arrive in any order, so both lists are sorted before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{h.prefix + "2 lobby", h.prefix + "3 yard"}));

  const auto& rows = h.dlg.local_conn().rows();
  // The row is looked up by address, because the list order is not fixed.
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.address == h.prefix + "2"; });
  h.dlg.local_conn().select(static_cast<int>(it - rows.begin()));
  // From here on, each login dialog that becomes visible during run_answering is filled with
  // "password1" and confirmed.
  h.answer_logins("password1");
  h.dlg.local_conn().connect();
  h.run_answering(6);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_TRUE(h.dlg.config_loaded());
  ASSERT_EQ(h.pages.records.size(), 1u);
  // Exactly one configuration record reached the pages, at the full record size.
  EXPECT_EQ(h.pages.records[0].size(), kConfigRecordSize);
  EXPECT_TRUE(h.emulator.device(h.prefix + "2")->logged_in());
  EXPECT_TRUE(h.boxes.texts().empty()) << h.boxes.texts().front();
  // The connected address is what the settings now hold as current.
  EXPECT_EQ(h.settings.current_address(), h.prefix + "2");

  // Keep-alives hold the session as long as the device answers them.
  h.run(60);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_FALSE(h.pages.gauges.empty());
}

TEST(EmulatedDevices, ResetRestartsTheDeviceAndTheSessionComesBack) {
  Emulated h;
  // The device uses the default SSID and the tests' "password1".
  sim::ApDevice& device = h.add(h.prefix + "2");
  h.settings.remember_from_connect_dialog(h.prefix + "2");
  h.answer_logins("password1");
  h.dlg.connect(1);
  h.run_answering(5);
  ASSERT_TRUE(h.dlg.config_loaded());
  // A click at this point of the skin starts the reset. The device then confirms it and restarts
  // once.
  h.dlg.skin().mouse_down(50, 260);
  h.run_answering(0.5);
  EXPECT_TRUE(std::find(h.boxes.texts().begin(), h.boxes.texts().end(), "Succeed Reset Access Point") !=
              h.boxes.texts().end());
  EXPECT_EQ(device.restarts(), 1);
  h.run(70);  // a second's pause, the minute's wait for the restart, the connect
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_TRUE(h.dlg.config_loaded());
  // A second record shows the configuration was loaded again after the reconnect.
  EXPECT_EQ(h.pages.records.size(), 2u);
}

TEST(EmulatedDevices, ThreeWrongPasswordsEndTheSessionOnTheDeviceToo) {
  Emulated h;
  sim::ApDevice& device = h.add(h.prefix + "2");
  h.settings.remember_from_connect_dialog(h.prefix + "2");
  h.answer_logins("not-the-password");
  h.dlg.connect(1);
  h.run_answering(10);
  // Each of the three refused attempts shows one box. After the third, the dialog closes the
  // session.
  EXPECT_EQ(h.boxes.texts(), (std::vector<std::string>(3, "Invalid Password")));
  EXPECT_FALSE(h.dlg.session_open());
  // The device is left holding no session either.
  EXPECT_FALSE(device.session_holder().has_value());
}

TEST(EmulatedDevices, UnansweredKeepAlivesEndTheSession) {
  Emulated h;
  sim::ApDevice& device = h.add(h.prefix + "2");
  h.settings.remember_from_connect_dialog(h.prefix + "2");
  h.answer_logins("password1");
  h.dlg.connect(1);
  h.run_answering(5);
  ASSERT_TRUE(h.dlg.session_open());
  // From here on, the device answers no keep-alive request.
  device.inject({sim::Fault::Kind::kNoReply, MSG_KEEPALIVE_REQ, -1, {}});
  // Within 14 seconds the unanswered keep-alives end the session, and the reconnect message is the
  // last box shown.
  h.run(14);
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_EQ(h.boxes.texts().back(), "Disconnected Access Point. Reconnect the Access Point.");
}

TEST(EmulatedDevices, DeviceOfAnotherNetworkIsMovedIntoOursAndReconnected) {
  Emulated h;
  // Configured for another network but plugged into our segment.
  koral_testing::LoopbackNet other;
  // The device's own address belongs to `other`, while its segment is this harness's prefix with
  // .0. A search here finds it, but it must be moved before it can be reached.
  h.add(other.host(9), "stray", h.prefix + "0");
  h.dlg.search(1);
  h.run(15);
  ASSERT_EQ(h.dlg.local_conn().rows().size(), 1u);
  h.dlg.local_conn().select(0);
  // When the IP change dialog opens, the scripted user types address .40 in our prefix and the
  // device password.
  h.ip_change.fill = [&](IpChange& d) {
    ip_text_to_bytes(h.prefix + "40", d.ip_address);
    d.password = "password1";
  };
  h.answer_logins("password1");
  h.dlg.local_conn().connect();
  // This long run leaves time for the change to be applied, the device to come back and the
  // session to open again at the new address.
  h.run_answering(80);
  EXPECT_TRUE(std::find(h.boxes.texts().begin(), h.boxes.texts().end(), "succeed New Configuration Changes") !=
              h.boxes.texts().end());
  // The emulator now holds a device at the new address.
  EXPECT_NE(h.emulator.device(h.prefix + "40"), nullptr);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_EQ(h.dlg.current_address(), h.prefix + "40");
}

// Sessions on one socket, started together so that their requests and the
// devices' replies interleave: each session gets its own device's record,
// and the device that refuses its password ends only its own session.
TEST(SharedSocket, EachSessionHearsOnlyItsOwnDevice) {
  // One loop, one emulator and one manager socket, with a multiplexer handing each session below
  // its own channel.
  SharedSocketNet shared;
  struct Device {
    std::string ssid, password, typed;
  };
  // The third device expects "password3", but the user types "password1", so only that login is
  // refused.
  const std::vector<Device> devices{{"lobby", "password1", "password1"},
                                    {"yard", "password2", "password2"},
                                    {"closed", "password3", "password1"}};
  std::vector<std::unique_ptr<SessionOnChannel>> sessions;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    // Hosts .2, .3 and .4 of the shared network; the PC is .1.
    const std::string host = shared.net.host(static_cast<int>(2 + i));
    sim::DeviceSetup setup;
    ip_text_to_bytes(host, setup.address);
    setup.ssid = devices[i].ssid;
    setup.password = devices[i].password;
    ASSERT_NE(shared.emulator.add_device(setup), nullptr);
    sessions.push_back(std::make_unique<SessionOnChannel>(shared));
    sessions.back()->rig.settings.remember_from_connect_dialog(host);
  }
  // Every connect starts before the loop runs, so the three sessions' requests and replies
  // interleave.
  for (auto& s : sessions) s->rig.dlg.connect(1);
  const auto end = shared.loop.now() + std::chrono::seconds(8);
  // Every 100 ms of virtual time, for eight seconds, each visible login dialog is answered with
  // its own device's typed password.
  while (shared.loop.now() < end) {
    shared.loop.run_for(std::chrono::milliseconds(100));
    for (std::size_t i = 0; i < devices.size(); ++i) {
      AirmastDlg& dlg = sessions[i]->rig.dlg;
      if (dlg.passwd().visible()) {
        dlg.passwd().set_password(devices[i].typed);
        dlg.passwd().ok();
      }
    }
  }
  // Copies a received record into an emulator record and reads its SSID, so each session's record
  // can be matched to the device it came from.
  const auto ssid_of = [](const std::vector<std::uint8_t>& bytes) {
    sim::ConfigRecord r{};
    std::copy(bytes.begin(), bytes.end(), r.begin());
    return sim::read_identity(r).ssid;
  };
  // Only the first two devices accept the typed passwords.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& rig = sessions[i]->rig;
    ASSERT_TRUE(rig.dlg.config_loaded()) << devices[i].ssid;
    ASSERT_EQ(rig.pages.records.size(), 1u) << devices[i].ssid;
    EXPECT_EQ(ssid_of(rig.pages.records[0]), devices[i].ssid);
    EXPECT_EQ(rig.pages.tables.size(), 1u);
    EXPECT_TRUE(rig.boxes.texts().empty()) << rig.boxes.texts().front();
  }
  const auto& closed = sessions[2]->rig;
  EXPECT_FALSE(closed.dlg.session_open());
  EXPECT_TRUE(closed.pages.records.empty());
  // The refused session shows one "Invalid Password" for each login attempt the dialog allows.
  EXPECT_EQ(closed.boxes.texts(), std::vector<std::string>(AirmastDlg::kLoginAttempts, "Invalid Password"));
}

}  // namespace
}  // namespace airmast::testing
