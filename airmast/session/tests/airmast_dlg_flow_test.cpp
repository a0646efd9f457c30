// The session flows of the main dialog on the virtual clock, against a fake
// device: connect with its attempts, login, keep-alive, restart waits,
// search rounds and the replies that end or restart a session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airmast/session/tests/harness.h"

namespace airmast::testing {
namespace {

using ::testing::ElementsAre;

constexpr const char* kAp = "192.168.1.5";

// Traces the whole happy path on the virtual clock. The request goes out at 1 s and the fake's
// reply lands by 1.5 s. The completion text then shows for two seconds, and only after that does
// the password dialog open with ReadConfig pending. A valid password then triggers one
// configuration read and one station-list read.
TEST(ConnectFlow, ReplyWithinTheSecondOpensTheSessionAndTheLoginFollows) {
  Harness h;
  // The connect flow takes its target from the remembered address rather than from an argument, so
  // this must run before connect(1).
  h.settings.remember_from_connect_dialog(kAp);
  h.dlg.connect(1);
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 0);  // the first second shows the text only
  h.run(1);
  ASSERT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
  EXPECT_EQ(h.device.last(MSG_CONNECT_REQ)->host, kAp);
  EXPECT_EQ(h.progress.title, "Connecting Access Point...");
  EXPECT_EQ(h.progress.message, "192.168.1.5 Connecting...\nPlease wait a minute.");
  EXPECT_TRUE(h.dlg.busy());

  // By 1.5 s the fake has answered, so the session already counts as open, yet the password dialog
  // is still hidden.
  h.run(0.5);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_FALSE(h.dlg.passwd().visible());

  h.run(0.6);  // timer 4 at 2 s, then "Completed Connection." for two seconds
  EXPECT_FALSE(h.dlg.passwd().visible());
  h.run(2);
  EXPECT_NE(std::find(h.progress.messages.begin(), h.progress.messages.end(), "Completed Connection."),
            h.progress.messages.end());
  EXPECT_FALSE(h.progress.open);
  EXPECT_TRUE(h.dlg.passwd().visible());
  EXPECT_EQ(h.settings.pending_operation(), PendingOperation::ReadConfig);
  EXPECT_TRUE(h.dlg.busy());

  h.dlg.passwd().set_password("password1");
  EXPECT_TRUE(h.dlg.passwd().ok());
  EXPECT_FALSE(h.dlg.busy());
  h.run(0.1);
  EXPECT_EQ(h.device.count(MSG_GET_CONFIG_REQ), 1);
  EXPECT_EQ(h.device.count(MSG_STATION_LIST_REQ), 1);
  EXPECT_TRUE(h.dlg.config_loaded());
  EXPECT_EQ(h.pages.records.size(), 1u);
  EXPECT_EQ(h.pages.tables.size(), 1u);
  // The success path shows no message box at all.
  EXPECT_TRUE(h.boxes.texts().empty());
}

// The fake's configuration is cut to 100 bytes. The dialog still requests it once and refuses to
// load the short record, but the session stays open rather than ending.
TEST(ConnectFlow, ACutOffConfigurationRecordIsNotLoaded) {
  Harness h;
  h.device.config.resize(100);
  h.log_in(kAp);
  EXPECT_EQ(h.device.count(MSG_GET_CONFIG_REQ), 1);
  EXPECT_FALSE(h.dlg.config_loaded());
  EXPECT_TRUE(h.pages.records.empty());
  EXPECT_TRUE(h.dlg.session_open());
}

// The 60 s run reaches far past the third attempt. This checks both that no fourth request is sent
// and that all connect state is reset: retry count zero, not busy, progress closed, no session, no
// password dialog.
TEST(ConnectFlow, ThreeUnansweredConnectsEndWithTheNoResponseText) {
  Harness h;
  h.device.silent = true;
  h.settings.remember_from_connect_dialog(kAp);
  h.dlg.connect(1);
  h.run(60);
  // First wait 1 s, each judged after 1 s, then 5-second waits between them.
  EXPECT_THAT(h.device.seconds_of(MSG_CONNECT_REQ), ElementsAre(1.0, 7.0, 13.0));
  EXPECT_EQ(h.progress.message, "No Response from Access Point.\nCheck the IP Address.");
  EXPECT_EQ(h.progress.created, 1);  // retries keep the same window
  EXPECT_FALSE(h.progress.open);
  EXPECT_FALSE(h.dlg.busy());
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_EQ(h.dlg.retry_count(), 0);
  EXPECT_FALSE(h.dlg.passwd().visible());
}

// A reply naming another holder ends the flow at once. Only one request goes out in 30 s, a stop
// box shows the holder's address, and held_elsewhere is set while session_open stays false.
TEST(ConnectFlow, SessionHeldByAnotherPcIsNotRetried) {
  Harness h;
  h.device.holder = "192.168.1.99";
  h.connect_to(kAp);
  h.run(30);
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
  ASSERT_EQ(h.boxes.texts(), std::vector<std::string>{"Already Connected from Another PC (192.168.1.99)"});
  EXPECT_EQ(h.boxes.shown()[0].icon, platform::MessageIcon::kStop);
  EXPECT_TRUE(h.dlg.held_elsewhere());
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_FALSE(h.dlg.busy());
  EXPECT_FALSE(h.dlg.passwd().visible());
}

// When sending itself fails, the fake counts no request. A box shows debug code 1, and the
// progress text matches the no-answer case. The judge timer must be disarmed so no verdict fires
// later.
TEST(ConnectFlow, FailedSendShowsItsDebugCodeAndTheNoResponseText) {
  Harness h;
  h.device.send_fails = true;
  h.connect_to(kAp);
  h.run(10);
  EXPECT_EQ(h.boxes.texts(), std::vector<std::string>{"Invalid Client IP Setting (Debug Code 1)"});
  EXPECT_EQ(h.progress.message, "No Response from Access Point.\nCheck the IP Address.");
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 0);
  EXPECT_FALSE(h.dlg.busy());
  EXPECT_FALSE(h.dlg.timer_armed(DlgTimer::ConnectJudge));
}

// Each rejection brings the password dialog back and adds one "Invalid Password" box. After the
// third, the dialog sends one disconnect, resets the failure count to zero, stops keep-alive and
// never reads the configuration.
TEST(LoginFlow, ThreeRejectedPasswordsAfterConnectingEndTheSession) {
  Harness h;
  h.connect_to(kAp);
  // Two seconds after connect_to the password dialog is up, which the first pass of the loop
  // asserts.
  h.run(2);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(h.dlg.passwd().visible()) << attempt;
    h.dlg.passwd().set_password("wrong-password");
    h.dlg.passwd().ok();
    h.run(0.1);
    EXPECT_EQ(h.boxes.texts().size(), static_cast<std::size_t>(attempt));
    EXPECT_EQ(h.boxes.texts().back(), "Invalid Password");
  }
  EXPECT_FALSE(h.dlg.passwd().visible());
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_EQ(h.device.count(MSG_DISCONNECT_REQ), 1);
  EXPECT_EQ(h.dlg.login_failures(), 0);
  EXPECT_FALSE(h.dlg.timer_armed(DlgTimer::KeepAlive));
  EXPECT_EQ(h.device.count(MSG_GET_CONFIG_REQ), 0);
}

TEST(LoginFlow, RejectedPasswordForAResetLeavesTheSessionOpen) {
  Harness h;
  h.log_in(kAp);
  ASSERT_TRUE(h.dlg.config_loaded());
  // The point lies in the Reset hotspot. The confirmation text appears, and once it is accepted
  // the password dialog opens with Reset pending.
  h.dlg.skin().mouse_down(50, 260);  // Reset
  EXPECT_EQ(h.boxes.texts().back(), "Really reset the Access Point ?");
  ASSERT_TRUE(h.dlg.passwd().visible());
  EXPECT_EQ(h.settings.pending_operation(), PendingOperation::Reset);
  h.dlg.passwd().set_password("wrong-password");
  h.dlg.passwd().ok();
  h.run(0.1);
  EXPECT_EQ(h.boxes.texts().back(), "Invalid Password");
  EXPECT_FALSE(h.dlg.passwd().visible());
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_EQ(h.device.count(MSG_RESET_REQ), 0);
  EXPECT_EQ(h.device.count(MSG_DISCONNECT_REQ), 0);
}

// Two separate harnesses. Cancelling right after a connect ends the session and stops keep-alive.
// Cancelling the password for a Reset on a loaded session leaves it open. Both clear busy.
TEST(LoginFlow, CancelRightAfterConnectingEndsTheSessionButNotForAReset) {
  Harness h;
  h.connect_to(kAp);
  h.run(2);
  ASSERT_TRUE(h.dlg.passwd().visible());
  h.dlg.passwd().cancel();
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_FALSE(h.dlg.busy());
  EXPECT_FALSE(h.dlg.timer_armed(DlgTimer::KeepAlive));

  Harness h2;
  h2.log_in(kAp);
  h2.dlg.skin().mouse_down(50, 260);
  ASSERT_TRUE(h2.dlg.passwd().visible());
  h2.dlg.passwd().cancel();
  EXPECT_TRUE(h2.dlg.session_open());
  EXPECT_FALSE(h2.dlg.busy());
}

// The accepted length is 8 up to 39 characters. "seven77" has 7, so ok() returns false, shows the
// length box, keeps the dialog open and sends nothing. "eight888" has exactly 8 and is sent at
// once. The parsed request carries that password and the client's own address.
TEST(LoginFlow, PasswordOfWrongLengthKeepsTheDialogOpen) {
  Harness h;
  h.connect_to(kAp);
  h.run(2);
  h.dlg.passwd().set_password("seven77");
  EXPECT_FALSE(h.dlg.passwd().ok());
  EXPECT_EQ(h.boxes.texts(), std::vector<std::string>{"Invalid PASSWORD length (8 <= length < 40)"});
  EXPECT_TRUE(h.dlg.passwd().visible());
  EXPECT_EQ(h.device.count(MSG_LOGIN_REQ), 0);
  h.dlg.passwd().set_password("eight888");
  EXPECT_TRUE(h.dlg.passwd().ok());
  EXPECT_EQ(h.device.count(MSG_LOGIN_REQ), 1);
  const auto login = LoginRequest::parse(h.device.last(MSG_LOGIN_REQ)->payload);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->password.text, "eight888");
  EXPECT_EQ(ip_bytes_to_text(login->own_address), "192.168.1.20");
}

// With answers on, at least 8 keep-alives go out in 20 s and the session holds. With answers off,
// the session survives 9 s but is gone by 13 s. Ending sends one disconnect, shows a stop box,
// returns to tab 0, clears the pages and stops keep-alives for good.
TEST(KeepAlive, SessionEndsAfterFiveUnansweredKeepAlives) {
  Harness h;
  h.log_in(kAp);
  h.run(20);
  ASSERT_TRUE(h.dlg.session_open()) << "answered keep-alives keep the session";
  const int before = h.device.count(MSG_KEEPALIVE_REQ);
  EXPECT_GE(before, 8);
  ASSERT_FALSE(h.pages.gauges.empty());
  EXPECT_EQ(h.pages.gauges.back().first.value, 50);

  h.device.keepalive_answers = false;
  h.run(9);
  EXPECT_TRUE(h.dlg.session_open()) << "four or five misses are not yet the end";
  h.run(4);
  EXPECT_FALSE(h.dlg.session_open());
  // Counting from before shows exactly five requests were sent after answers stopped; the fifth
  // miss is the one that ends the session.
  EXPECT_EQ(h.device.count(MSG_KEEPALIVE_REQ) - before, 5);
  EXPECT_EQ(h.boxes.texts().back(), "Disconnected Access Point. Reconnect the Access Point.");
  EXPECT_EQ(h.boxes.shown().back().icon, platform::MessageIcon::kStop);
  EXPECT_EQ(h.device.count(MSG_DISCONNECT_REQ), 1);
  EXPECT_EQ(h.dlg.skin().current_tab(), 0);
  EXPECT_GE(h.pages.cleared, 1);
  const int after = h.device.count(MSG_KEEPALIVE_REQ);
  h.run(20);
  EXPECT_EQ(h.device.count(MSG_KEEPALIVE_REQ), after);
}

TEST(KeepAlive, AnyFrameCountsAsAnAnswer) {
  Harness h;
  h.log_in(kAp);
  h.device.keepalive_answers = false;
  // An unrelated frame every 8 seconds, even one the dialog ignores, keeps
  // the misses from ever reaching five.
  for (int i = 0; i < 5; ++i) {
    h.run(8);
    h.device.inject(MSG_IGNORED_32, {});
  }
  EXPECT_TRUE(h.dlg.session_open());
}

// Raw link and signal values written into the fake keep-alive, and the two gauges expected on the
// page, compared as whole values.
struct GaugeCase {
  std::uint16_t link, signal;
  Gauge link_gauge, signal_gauge;
};

class KeepAliveGauges : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(KeepAliveGauges, AreLimitedToTheirScalesAndWarnAtThirtyPercent) {
  Harness h;
  h.log_in(kAp);
  h.device.keepalive.link_quality = GetParam().link;
  h.device.keepalive.signal_level = GetParam().signal;
  // Waiting 2.5 s after login lets at least one keep-alive answer with the new values reach the
  // gauges.
  h.run(2.5);
  ASSERT_FALSE(h.pages.gauges.empty());
  EXPECT_EQ(h.pages.gauges.back().first, GetParam().link_gauge);
  EXPECT_EQ(h.pages.gauges.back().second, GetParam().signal_gauge);
}

// Values above the scales are clipped to 92 and 154 with no warning. 28 and 47 still warn but 29
// and 48 do not. Zero warns, and the signal gauge is raised to 27.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAliveGauges,
    ::testing::Values(GaugeCase{200, 500, {92, 0, 92, false}, {154, 27, 154, false}},
                      // 28 of 92 and 47 of 154 are 30 % in whole percent; one more is not.
                      GaugeCase{28, 47, {28, 0, 92, true}, {47, 27, 154, true}},
                      GaugeCase{29, 48, {29, 0, 92, false}, {48, 27, 154, false}},
                      GaugeCase{0, 0, {0, 0, 92, true}, {27, 27, 154, true}}),
    [](const ::testing::TestParamInfo<GaugeCase>& info) {
      // Names each instance from its raw inputs, so the first case runs as link200_signal500.
      return "link" + std::to_string(info.param.link) + "_signal" + std::to_string(info.param.signal);
    });

// The bits go 0 to 1 (bit 1 set), 1 to 3 (bit 2 set), stay at 3 for two more seconds (no event),
// then 3 to 2 (bit 1 cleared). The stored state follows the last value. With the older firmware
// value no event is raised and the state stays zero.
TEST(KeepAlive, AlarmBitsBecomeEventsOnlyWhenTheyChangeAndOnlyFromNewerFirmware) {
  Harness h;
  h.log_in(kAp);
  h.device.keepalive.alarm_bits = 0x0001;
  h.run(2.5);
  h.device.keepalive.alarm_bits = 0x0003;
  h.run(2);
  // Same bits as the previous keep-alive, so this run must add no event.
  h.run(2);
  h.device.keepalive.alarm_bits = 0x0002;
  h.run(2);
  EXPECT_THAT(h.alarm.events, ElementsAre(std::pair{true, 1}, std::pair{true, 2}, std::pair{false, 1}));
  EXPECT_EQ(h.dlg.alarm_state(), 0x0002);

  Harness old;
  old.pages.firmware = 0x0203;
  old.log_in(kAp);
  old.device.keepalive.alarm_bits = 0x0003;
  old.run(5);
  EXPECT_TRUE(old.alarm.events.empty());
  EXPECT_EQ(old.dlg.alarm_state(), 0);
}

// After a successful reset the fake goes silent. The dialog closes the session, pauses 1 s, shows
// the 60 s wait, then makes twelve connect attempts 6 s apart before showing the no-response text.
// The last attempt lands 61 + 11 × 6 = 127 s after the reset, well inside 200 s.
TEST(RestartWait, ResetSuccessWaitsSixtySecondsThenTriesTwelveTimes) {
  Harness h;
  h.log_in(kAp);
  // The fake still answers the reset itself but nothing after it, which is what makes every retry
  // go unanswered.
  h.device.silence_after = MSG_RESET_REQ;
  h.dlg.skin().mouse_down(50, 260);
  h.dlg.passwd().set_password("password1");
  h.dlg.passwd().ok();
  const double reset_at = h.now();
  h.run(0.1);
  ASSERT_EQ(h.device.count(MSG_RESET_REQ), 1);
  EXPECT_TRUE(h.shown("Succeed Reset Access Point"));
  EXPECT_FALSE(h.dlg.session_open());
  h.run(1);  // the pause of one second before the wait
  EXPECT_EQ(h.progress.title, "Restarting Access Point...");
  EXPECT_EQ(h.progress.message, "Restarting Access Point...\nPlease wait a minute.\n(about 60 seconds)");
  h.run(200);
  const auto tries = h.device.seconds_of(MSG_CONNECT_REQ);
  ASSERT_EQ(tries.size(), 1u + 12u);  // the login's own connect, then twelve
  EXPECT_NEAR(tries[1] - reset_at, 1 + 60, 1e-6);
  for (std::size_t i = 2; i < tries.size(); ++i) EXPECT_NEAR(tries[i] - tries[i - 1], 6.0, 1e-6);
  EXPECT_EQ(h.progress.message, "No Response from Access Point.\nCheck the IP Address.");
  EXPECT_FALSE(h.dlg.busy());
}

// When the device answers after the restart, the session reopens within 70 s and the configuration
// is read a second time with no password dialog.
TEST(RestartWait, DeviceBackAfterResetIsReadWithoutAskingForThePassword) {
  Harness h;
  h.log_in(kAp);
  h.dlg.skin().mouse_down(50, 260);
  h.dlg.passwd().set_password("password1");
  h.dlg.passwd().ok();
  h.run(70);
  EXPECT_TRUE(h.dlg.session_open());
  EXPECT_TRUE(h.dlg.config_loaded());
  EXPECT_EQ(h.device.count(MSG_GET_CONFIG_REQ), 2);
  EXPECT_EQ(h.device.count(MSG_LOGIN_REQ), 2);  // connecting and the reset; none after the restart
  EXPECT_FALSE(h.dlg.passwd().visible());
}

// After a successful defaults reply the session ends. In the next 100 s no reconnect is tried: the
// only connect is the one from log_in.
TEST(SessionReplies, DefaultsEndTheSessionWithoutReconnecting) {
  Harness h;
  h.log_in(kAp);
  h.dlg.skin().mouse_down(50, 210);  // Default value
  EXPECT_EQ(h.boxes.texts().back(), "Really change the Access Point to default value ?");
  h.dlg.passwd().set_password("password1");
  h.dlg.passwd().ok();
  h.run(100);
  EXPECT_EQ(h.device.count(MSG_SET_DEFAULTS_REQ), 1);
  EXPECT_TRUE(h.shown("Succeed Default Value Setting"));
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
}

// Each case uses a fresh harness and a pointer to member to choose which fake status becomes -1.
TEST(SessionReplies, FailedRepliesKeepTheSession) {
  struct Case {
    int hotspot_y;
    std::int32_t FakeDevice::*status;
    const char* message;
  } cases[] = {
      {210, &FakeDevice::defaults_status, "Failed Default Value Setting"},
      {260, &FakeDevice::reset_status, "Failed Reset Access Point"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.log_in(kAp);
    // Writes -1 through the pointer to member, so one loop body covers both the defaults reply and
    // the reset reply.
    h.device.*c.status = -1;
    h.dlg.skin().mouse_down(50, c.hotspot_y);
    h.dlg.passwd().set_password("password1");
    h.dlg.passwd().ok();
    h.run(0.1);
    EXPECT_EQ(h.boxes.texts().back(), c.message);
    EXPECT_EQ(h.boxes.shown().back().icon, platform::MessageIcon::kStop);
    EXPECT_TRUE(h.dlg.session_open()) << c.message;
  }
}

// A declined Reset stores nothing: the pending operation is still ReadConfig from the login and no
// password dialog opens. A declined Disconnect keeps the session. An accepted one closes the
// session and stops keep-alive at once, with no run() needed.
TEST(SessionReplies, DeclinedConfirmationStoresNoOperation) {
  Harness h;
  h.log_in(kAp);
  h.boxes.set_answer(platform::MessageResult::kNo);
  h.dlg.skin().mouse_down(50, 260);
  EXPECT_FALSE(h.dlg.passwd().visible());
  EXPECT_EQ(h.settings.pending_operation(), PendingOperation::ReadConfig);
  h.dlg.skin().mouse_down(50, 130);  // Disconnect, declined
  EXPECT_TRUE(h.dlg.session_open());
  h.boxes.set_answer(platform::MessageResult::kYes);
  h.dlg.skin().mouse_down(50, 130);
  EXPECT_EQ(h.boxes.texts().back(), "Really disconnect Access Point ?");
  EXPECT_FALSE(h.dlg.session_open());
  EXPECT_FALSE(h.dlg.timer_armed(DlgTimer::KeepAlive));
}

// change() sends the request immediately, carrying both passwords. After the success box the
// dialog connects a second time and reloads the configuration, while the login count stays at one.
TEST(SessionReplies, PasswordChangeReconnectsAndRereadsTheConfiguration) {
  Harness h;
  h.log_in(kAp);
  h.dlg.skin().mouse_down(50, 300);  // Change password
  ASSERT_TRUE(h.dlg.chg_passwd().visible());
  EXPECT_TRUE(h.dlg.busy());
  h.dlg.chg_passwd().set_old_password("password1");
  h.dlg.chg_passwd().set_new_password("password2");
  h.dlg.chg_passwd().set_retype("password2");
  EXPECT_TRUE(h.dlg.chg_passwd().change());
  const auto request = ChangePasswordRequest::parse(h.device.last(MSG_CHANGE_PASSWORD_REQ)->payload);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->old_password.text, "password1");
  EXPECT_EQ(request->new_password.text, "password2");
  h.run(10);
  EXPECT_TRUE(h.shown("Succeed Change Password"));
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 2);
  EXPECT_TRUE(h.dlg.config_loaded());
  EXPECT_EQ(h.device.count(MSG_LOGIN_REQ), 1);
}

TEST(SessionReplies, BridgeWordingFollowsTheDeviceType) {
  Harness h;
  h.pages.type_after_load = DeviceType::MasterBridge;
  h.log_in(kAp);
  EXPECT_EQ(h.window.title, "Rarodu Diziziv");
  h.device.keepalive_answers = false;
  h.run(15);
  EXPECT_EQ(h.boxes.texts().back(), "Disconnected Bridge. Reconnect the Bridge.");
  EXPECT_EQ(h.boxes.shown().back().caption, "Rarodu Diziziv");
}

// Two broadcast rounds go out, at 1 s and 5 s. The record answering in both rounds is listed once.
// The copy with channel 15 is not listed. Row fields are formatted as text, the MAC as
// colon-separated uppercase hex. Busy stays set while the list is shown.
TEST(Search, TwoRoundsThenTheAnswersAreListed) {
  Harness h;
  SearchReplyRecord good;
  ip_text_to_bytes("192.168.1.7", good.address);
  ip_text_to_bytes("255.255.255.0", good.subnet_mask);
  ip_text_to_bytes("192.168.1.1", good.gateway);
  good.set_ssid("lobby");
  good.channel = 14;
  good.mac = {0x00, 0x0A, 0xFF, 0x1B, 0x2C, 0x3D};
  SearchReplyRecord bad = good;
  ip_text_to_bytes("192.168.1.8", bad.address);
  bad.channel = 15;
  h.device.search_replies = {good, bad};

  h.dlg.search(1);
  EXPECT_EQ(h.progress.title, "Searching Access Point...");
  h.run(30);
  EXPECT_THAT(h.device.seconds_of(MSG_SEARCH_REQ), ElementsAre(1.0, 5.0));
  EXPECT_EQ(h.device.last(MSG_SEARCH_REQ)->host, "192.168.1.255");
  EXPECT_NE(std::find(h.progress.messages.begin(), h.progress.messages.end(), "Completed Searching."),
            h.progress.messages.end());
  ASSERT_TRUE(h.dlg.local_conn().visible());
  ASSERT_EQ(h.dlg.local_conn().rows().size(), 1u);  // once, though it answered both rounds
  const auto& row = h.dlg.local_conn().rows()[0];
  EXPECT_EQ(row.address, "192.168.1.7");
  EXPECT_EQ(row.ssid, "lobby");
  EXPECT_EQ(row.channel, "14");
  EXPECT_EQ(row.mac, "00:0A:FF:1B:2C:3D");
  EXPECT_EQ(row.subnet_mask, "255.255.255.0");
  EXPECT_EQ(row.gateway, "192.168.1.1");
  EXPECT_TRUE(h.dlg.busy());
}

// With no replies both rounds still run. The text asks for a retry instead of the connect flow's
// check of the address.
TEST(Search, NoAnswerInEitherRound) {
  Harness h;
  h.dlg.search(1);
  h.run(30);
  EXPECT_EQ(h.device.count(MSG_SEARCH_REQ), 2);
  EXPECT_EQ(h.progress.message, "No Response from Access Point.\nRetry Again.");
  EXPECT_FALSE(h.progress.open);
  EXPECT_FALSE(h.dlg.busy());
  EXPECT_FALSE(h.dlg.local_conn().visible());
  EXPECT_EQ(h.device.count(MSG_DISCONNECT_REQ), 2);  // each round's socket is told it is done
}

// A record with channel 0 alone produces the no-response text and leaves search_answered false, so
// it does not count as an answer.
TEST(Search, InvalidRecordsAloneAreNoAnswer) {
  Harness h;
  SearchReplyRecord r;
  r.set_ssid("x");
  r.channel = 0;
  h.device.search_replies = {r};
  h.dlg.search(1);
  h.run(30);
  EXPECT_EQ(h.progress.message, "No Response from Access Point.\nRetry Again.");
  EXPECT_FALSE(h.dlg.search_answered());
}

}  // namespace
}  // namespace airmast::testing
