// Every flow of the main dialog that waits does so on timers: in the middle
// of each wait the window still paints, and a click is refused by the busy
// rule instead of starting a second flow inside the first. Each row brings
// the dialog into the middle of one wait, and afterwards lets the flow end
// as it would have without the click.

#include <gtest/gtest.h>

#include <functional>

#include "airmast/session/tests/harness.h"
#include "airmast/wire/firmware_messages.h"

namespace airmast::testing {
namespace {

constexpr const char* kAp = "192.168.1.5";

void reset_device(Harness& h) {
  h.log_in(kAp);
  h.dlg.skin().mouse_down(50, 260);  // Reset, confirmed, then the password
  h.dlg.passwd().set_password("password1");
  h.dlg.passwd().ok();
}

struct WaitCase {
  const char* flow;
  // Brings the dialog into the middle of the wait.
  std::function<void(Harness&)> into_wait;
  // Lets the flow run on and checks that it ended as it should.
  std::function<void(Harness&)> to_end;
};

const WaitCase kWaits[] = {
    {"connect",
     [](Harness& h) {
       h.settings.remember_from_connect_dialog(kAp);
       h.dlg.connect(1);
       h.run(1.5);  // the request is out, the verdict comes at 2 s
     },
     [](Harness& h) {
       h.run(5);
       EXPECT_TRUE(h.dlg.session_open());
       EXPECT_TRUE(h.dlg.passwd().visible());
     }},
    {"search",
     [](Harness& h) {
       h.device.search_replies = {device_at("192.168.2.5")};
       h.dlg.search(1);
       h.run(2.5);
     },
     [](Harness& h) {
       h.run(15);
       EXPECT_TRUE(h.dlg.local_conn().visible());
       EXPECT_EQ(h.device.count(MSG_SEARCH_REQ), 2);
     }},
    {"login",
     [](Harness& h) {
       h.connect_to(kAp);
       h.run(2);  // the password dialog waits for its user
       ASSERT_TRUE(h.dlg.passwd().visible());
     },
     [](Harness& h) {
       h.dlg.passwd().set_password("password1");
       h.dlg.passwd().ok();
       h.run(0.1);
       EXPECT_TRUE(h.dlg.config_loaded());
     }},
    {"restart wait",
     [](Harness& h) {
       reset_device(h);
       h.run(30);
       ASSERT_EQ(h.dlg.state(), SessionState::RestartWaiting);
     },
     [](Harness& h) {
       h.run(40);
       EXPECT_TRUE(h.dlg.config_loaded());
     }},
    {"firmware restart",
     [](Harness& h) {
       h.log_in(kAp);
       h.device.inject(MSG_FW_BLOCK_RSP, FirmwareBlockReply{0, kFirmwareWritten}.emit());
       h.run(20);
       ASSERT_EQ(h.dlg.state(), SessionState::RestartWaiting);
     },
     [](Harness& h) {
       h.run(50);
       EXPECT_TRUE(h.dlg.config_loaded());
     }},
    {"local configuration",
     [](Harness& h) {
       h.device.search_replies = {device_at("192.168.2.5")};
       h.dlg.search(1);
       h.run(15);
       auto& lc = h.dlg.local_conn();
       ASSERT_TRUE(lc.visible());
       lc.select(0);
       h.ip_change.fill = into_own_network;
       h.device.local_config_answers = false;
       lc.connect();
       h.run(1);  // the resend comes at 2 s
     },
     [](Harness& h) {
       h.run(5);
       EXPECT_EQ(h.device.count(MSG_LOCAL_CONFIG_REQ), 2);
       EXPECT_FALSE(h.dlg.busy()) << "the resend went unanswered too: the dialog may try again";
     }},
};

TEST(FlowWaits, TheWindowPaintsAndRefusesClicksInTheMiddleOfEveryWait) {
  for (const auto& wait : kWaits) {
    SCOPED_TRACE(wait.flow);
    Harness h;
    wait.into_wait(h);
    if (::testing::Test::HasFatalFailure()) continue;
    ASSERT_TRUE(h.dlg.busy());

    const int backgrounds = h.canvas.count(SkinImage::Background);
    h.dlg.skin().paint();
    EXPECT_EQ(h.canvas.count(SkinImage::Background), backgrounds + 1);

    const auto searches = h.device.count(MSG_SEARCH_REQ);
    const auto connects = h.device.count(MSG_CONNECT_REQ);
    const int progress_windows = h.progress.created;
    const int connect_dialogs = h.children.times_shown(ChildDialog::CommPort);
    h.dlg.skin().mouse_down(50, 340);  // About
    h.dlg.skin().mouse_down(50, 100);  // Connect
    h.dlg.skin().mouse_down(50, 170);  // Search
    EXPECT_FALSE(h.dlg.command(DlgCommand::About));
    EXPECT_EQ(h.window.abouts, 0);
    EXPECT_EQ(h.children.times_shown(ChildDialog::CommPort), connect_dialogs);
    EXPECT_EQ(h.progress.created, progress_windows);
    h.run(0.01);
    EXPECT_EQ(h.device.count(MSG_SEARCH_REQ), searches);
    EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), connects);

    wait.to_end(h);
  }
}

}  // namespace
}  // namespace airmast::testing
