// The connect, password, local connection and IP change dialogs: their
// checks and messages, and what they hand to the main dialog.

#include <gtest/gtest.h>

#include "airmast/session/tests/harness.h"

namespace airmast::testing {
namespace {

TEST(ChgPasswd, ChecksInOrderAndStaysOpenOnTheFirstFailure) {
  struct Case {
    const char *old_pw, *new_pw, *retype, *message;
  } cases[] = {
      {"short", "password2", "password2", "Invalid OLD PASSWORD length (8 <= length < 40)"},
      {"password1", "", "", "Invalid NEW PASSWORD length (8 <= length < 40)"},
      {"password1", "password2", "1234567", "Invalid RETYPE length (8 <= length < 40)"},
      {"password1", "Password2", "password2", "NEW PASSWORD and RETYPE are not same"},
      {"password1", "0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789",
       "Invalid NEW PASSWORD length (8 <= length < 40)"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.dlg.chg_passwd().show();
    h.dlg.chg_passwd().set_old_password(c.old_pw);
    h.dlg.chg_passwd().set_new_password(c.new_pw);
    h.dlg.chg_passwd().set_retype(c.retype);
    EXPECT_FALSE(h.dlg.chg_passwd().change());
    EXPECT_EQ(h.boxes.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(h.boxes.shown()[0].icon, platform::MessageIcon::kStop);
    EXPECT_TRUE(h.dlg.chg_passwd().visible());
    EXPECT_EQ(h.device.count(MSG_CHANGE_PASSWORD_REQ), 0);
  }
}

TEST(ChgPasswd, ShowingEmptiesTheFieldsAndCancelGivesBackTheWindow) {
  Harness h;
  h.dlg.chg_passwd().set_old_password("password1");
  h.dlg.chg_passwd().show();
  h.dlg.chg_passwd().set_new_password("password2");
  h.dlg.chg_passwd().set_retype("password2");
  EXPECT_FALSE(h.dlg.chg_passwd().change());
  EXPECT_EQ(h.boxes.texts().back(), "Invalid OLD PASSWORD length (8 <= length < 40)");
  h.dlg.skin().mouse_down(50, 300);  // ignored: no configuration
  h.dlg.chg_passwd().cancel();
  EXPECT_FALSE(h.dlg.chg_passwd().visible());
  EXPECT_FALSE(h.dlg.busy());
}

TEST(CommPort, ListsTheRememberedAddressesSortedAndPresetsTheLastOne) {
  Harness h;
  for (const char* a : {"10.0.0.2", "10.0.0.10", "192.168.1.5", "10.0.0.1"}) h.settings.remember_from_connect_dialog(a);
  h.settings.set_current_address("192.168.1.5");
  h.dlg.comm_port().show();
  EXPECT_EQ(h.dlg.comm_port().addresses(),
            (std::vector<std::string>{"10.0.0.1", "10.0.0.10", "10.0.0.2", "192.168.1.5"}));
  EXPECT_EQ(h.dlg.comm_port().selected(), 3);
  EXPECT_EQ(h.dlg.comm_port().address(), (Ipv4Bytes{192, 168, 1, 5}));
  h.dlg.comm_port().choose(1);
  EXPECT_EQ(h.dlg.comm_port().address(), (Ipv4Bytes{10, 0, 0, 10}));
}

TEST(CommPort, ConnectRemembersTheAddressAndConnects) {
  Harness h;
  h.dlg.skin().mouse_down(50, 100);
  h.dlg.comm_port().set_address({192, 168, 1, 5});
  h.dlg.comm_port().connect();
  EXPECT_FALSE(h.dlg.comm_port().visible());
  EXPECT_EQ(h.settings.remembered_addresses(), std::vector<std::string>{"192.168.1.5"});
  h.run(1);
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
  h.run(0.5);
  EXPECT_TRUE(h.dlg.session_open());
}

TEST(CommPort, ElevenAddressesThroughTheDialogKeepTen) {
  Harness h;
  for (int i = 1; i <= 11; ++i) {
    h.dlg.comm_port().show();
    h.dlg.comm_port().set_address({10, 1, 1, static_cast<std::uint8_t>(i)});
    h.dlg.comm_port().connect();
  }
  const auto list = h.settings.remembered_addresses();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "10.1.1.11");
  EXPECT_EQ(list.back(), "10.1.1.2");
  // Each connect replaced the one before it: only the last went out.
  h.run(1);
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
  EXPECT_EQ(h.device.last(MSG_CONNECT_REQ)->host, "10.1.1.11");
  h.dlg.comm_port().show();
  EXPECT_EQ(h.dlg.comm_port().addresses().size(), 10u);
}

TEST(LocalConn, ValidRecordsAreListedOncePerAddress) {
  Harness h;
  auto& lc = h.dlg.local_conn();
  EXPECT_TRUE(lc.add_search_reply(device_at("192.168.1.7")));
  EXPECT_TRUE(lc.add_search_reply(device_at("192.168.1.7", "other")));
  EXPECT_TRUE(lc.add_search_reply(device_at("192.168.1.8", "x", 14)));
  EXPECT_FALSE(lc.add_search_reply(device_at("192.168.1.9", "x", 15)));
  EXPECT_FALSE(lc.add_search_reply(device_at("192.168.1.9", "x", 0)));
  auto no_ssid = device_at("192.168.1.9");
  no_ssid.ssid_length = 0;
  EXPECT_FALSE(lc.add_search_reply(no_ssid));
  no_ssid.ssid_length = 40;
  EXPECT_FALSE(lc.add_search_reply(no_ssid));
  ASSERT_EQ(lc.rows().size(), 2u);
  EXPECT_EQ(lc.rows()[0].ssid, "lobby");
  EXPECT_EQ(lc.rows()[1].channel, "14");
  lc.hide();
  EXPECT_TRUE(lc.rows().empty());
}

TEST(LocalConn, NothingSelectedAsksForASelection) {
  Harness h;
  auto& lc = h.dlg.local_conn();
  lc.add_search_reply(device_at("192.168.1.7"));
  lc.show();
  lc.connect();
  EXPECT_EQ(h.boxes.texts(), std::vector<std::string>{"Select IP Address from IP List"});
  EXPECT_EQ(h.boxes.shown()[0].icon, platform::MessageIcon::kInformation);
  EXPECT_TRUE(lc.visible());
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 0);
}

TEST(LocalConn, DeviceInTheOwnNetworkIsConnectedDirectly) {
  Harness h;
  auto& lc = h.dlg.local_conn();
  lc.add_search_reply(device_at("192.168.1.7"));
  lc.show();
  lc.double_click(0);
  EXPECT_FALSE(lc.visible());
  EXPECT_TRUE(lc.rows().empty());
  EXPECT_EQ(h.settings.current_address(), "192.168.1.7");
  EXPECT_EQ(h.settings.remembered_addresses(), std::vector<std::string>{"192.168.1.7"});
  h.run(1);
  ASSERT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
  EXPECT_EQ(h.device.last(MSG_CONNECT_REQ)->host, "192.168.1.7");
  EXPECT_TRUE(h.ip_change.presets.empty());
}

TEST(LocalConn, WebServerInTheOwnNetworkClosesTheProgramWithoutAsking) {
  Harness h;
  auto& lc = h.dlg.local_conn();
  lc.add_search_reply(device_at("192.168.1.7"));
  lc.show();
  lc.select(0);
  lc.web_server();
  EXPECT_EQ(h.shell.urls, std::vector<std::string>{"http://192.168.1.7"});
  EXPECT_TRUE(lc.web_page_opened());
  EXPECT_TRUE(h.window.destroyed);
  EXPECT_TRUE(h.boxes.texts().empty());
}

TEST(LocalConn, DeviceOutsideTheOwnNetworkGoesThroughIpChange) {
  Harness h;
  auto& lc = h.dlg.local_conn();
  lc.add_search_reply(device_at("192.168.2.5", "lobby", 11));
  lc.show();
  lc.select(0);
  h.ip_change.cancel = true;
  lc.connect();
  ASSERT_EQ(h.ip_change.presets.size(), 1u);
  const IpChange& preset = h.ip_change.presets[0];
  EXPECT_EQ(preset.ip_address, (Ipv4Bytes{192, 168, 1, 0}));
  EXPECT_EQ(preset.gateway, (Ipv4Bytes{192, 168, 1, 0}));
  EXPECT_EQ(preset.subnet_mask, (Ipv4Bytes{255, 255, 255, 0}));
  EXPECT_EQ(preset.ssid(), "lobby");
  EXPECT_EQ(preset.channel(), 11);
  const auto choice = h.settings.local_conn_choice();
  EXPECT_EQ(choice.channel, "11");
  EXPECT_EQ(h.device.count(MSG_LOCAL_CONFIG_REQ), 0);
  EXPECT_TRUE(lc.visible()) << "cancelling the IP change leaves the list";
}

TEST(LocalConn, LocalConfigurationIsSentResentOnceAndRestartsAtTheNewAddress) {
  Harness h;
  h.device.search_replies = {device_at("192.168.2.5", "lobby", 11)};
  h.dlg.search(1);
  h.run(15);
  auto& lc = h.dlg.local_conn();
  ASSERT_TRUE(lc.visible());
  lc.select(0);
  h.ip_change.fill = into_own_network;
  h.device.local_config_answers = false;
  lc.connect();
  ASSERT_EQ(h.device.count(MSG_LOCAL_CONFIG_REQ), 1);
  const auto& sent = *h.device.last(MSG_LOCAL_CONFIG_REQ);
  EXPECT_EQ(sent.host, "192.168.1.255") << "the device is not reachable but by broadcast";
  const auto request = LocalConfigRequest::parse(sent.payload);
  ASSERT_TRUE(request);
  EXPECT_EQ(ip_bytes_to_text(request->own_address), "192.168.1.20");
  EXPECT_EQ(request->password.text, "password1");
  EXPECT_EQ(request->mac, (MacBytes{0x00, 0x0A, 0xFF, 0x1B, 0x2C, 0x3D}));
  EXPECT_EQ(ip_bytes_to_text(request->new_address), "192.168.1.30");
  EXPECT_EQ(ip_bytes_to_text(request->new_gateway), "192.168.1.1");
  EXPECT_EQ(ip_bytes_to_text(request->new_subnet_mask), "255.255.255.0");
  EXPECT_EQ(request->ssid, "hall");
  EXPECT_EQ(request->channel, 3u);
  EXPECT_EQ(sent.payload[56], 0);
  EXPECT_EQ(sent.payload[57], 0);
  EXPECT_EQ(h.settings.current_address(), "192.168.1.30");

  h.run(10);
  EXPECT_EQ(h.device.count(MSG_LOCAL_CONFIG_REQ), 2) << "one resend after two seconds, no more";

  h.device.local_config_answers = true;
  h.dlg.send_local_config(*lc.last_payload(), true);
  h.run(0.1);
  EXPECT_TRUE(h.shown("succeed New Configuration Changes"));
  EXPECT_FALSE(lc.visible());
  h.run(70);
  EXPECT_EQ(h.device.last(MSG_CONNECT_REQ)->host, "192.168.1.30");
  EXPECT_EQ(h.device.count(MSG_LOCAL_CONFIG_REQ), 3);
}

TEST(LocalConn, RejectedLocalConfigurationSaysInvalidPassword) {
  Harness h;
  h.device.local_config_status = -1;
  h.device.search_replies = {device_at("192.168.2.5")};
  h.dlg.search(1);
  h.run(15);
  h.dlg.local_conn().select(0);
  h.ip_change.fill = [](IpChange& d) {
    d.ip_address[3] = 31;
    d.password = "password1";
  };
  h.dlg.local_conn().connect();
  h.run(5);
  EXPECT_EQ(h.boxes.texts().back(), "Invalid Password");
  EXPECT_EQ(h.device.count(MSG_LOCAL_CONFIG_REQ), 1);
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 0);
}

TEST(IpChange, RefusesAnAddressEndingInZeroThenABadPasswordThenNoChannel) {
  platform::RecordingMessageBox boxes;
  IpChange d("192.168.1.20", {"lobby", "14", "255.255.255.0"});
  EXPECT_EQ(d.channel_index, -1) << "channel 14 is not in the list";
  d.password = "password1";
  EXPECT_FALSE(d.ok(boxes, "Airmast"));
  d.ip_address = {192, 168, 1, 40};
  d.password = "short";
  EXPECT_FALSE(d.ok(boxes, "Airmast"));
  d.password = "password1";
  EXPECT_FALSE(d.ok(boxes, "Airmast"));
  d.channel_index = 0;
  EXPECT_TRUE(d.ok(boxes, "Airmast"));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Invalid IP Address", "Invalid PASSWORD length (8 <= length < 40)",
                                                     "Select Default Channel"}));
}

TEST(IpChange, SsidFieldHoldsThirtyTwoCharacters) {
  IpChange d("10.0.0.7", {"", "1", ""});
  d.set_ssid(std::string(40, 's'));
  EXPECT_EQ(d.ssid().size(), 32u);
  EXPECT_EQ(d.channel(), 1);
  EXPECT_EQ(d.ip_address, (Ipv4Bytes{10, 0, 0, 0}));
}

TEST(NetworkPrefix, ComparesTheFirstThreeNumbersAsText) {
  EXPECT_EQ(network_prefix("192.168.1.20"), "192.168.1");
  EXPECT_EQ(network_prefix("192.168.001.20"), "192.168.1");
  EXPECT_NE(network_prefix("192.168.2.5"), network_prefix("192.168.1.20"));
}

}  // namespace
}  // namespace airmast::testing
