// The main window's skin and buttons: hit-testing, the rules that ignore a
// hotspot, hovering, painting, the start-up and closing.

#include <gtest/gtest.h>

#include <fstream>

#include "airmast/session/tests/harness.h"

namespace airmast::testing {
namespace {

// Rectangles include both edges, so a shared coordinate is hit by the lowest index. For example,
// x=202 is still kTab0 while 203 is kTab1, and y=120 is Connect while 121 is Disconnect. Points in
// no rectangle give kNoHotspot.
TEST(HitTest, EdgesBelongToTheFirstRectangleInIndexOrder) {
  struct Case {
    int x, y, hotspot;
  } cases[] = {
      {101, 50, kTab0},       {202, 80, kTab0},        {203, 50, kTab1},   {710, 80, kTab5},
      {711, 80, kNoHotspot},  {0, 90, kConnect},       {100, 120, kConnect}, {50, 121, kDisconnect},
      {50, 200, kSearch},     {50, 201, kDefaultValue}, {50, 390, kExit},   {50, 391, kNoHotspot},
      {680, 10, kMinimise},   {691, 10, kNoHotspot},   {711, 22, kClose},  {45, 70, kAlarmIndicator},
      {95, 70, kNoHotspot},   {50, 85, kNoHotspot},    {400, 300, kNoHotspot},
  };
  for (const auto& c : cases) EXPECT_EQ(hit_test(c.x, c.y), c.hotspot) << c.x << "," << c.y;
}

// The second argument selects the hover case, as the alarm indicator and current-tab checks show.
TEST(Skin, IgnoreRulesFollowTheSessionState) {
  Harness h;
  // Nothing loaded: tabs and the session buttons are dead, the indicator
  // only for clicks.
  for (int spot : {kTab1, kTab5, kDisconnect, kDefaultValue, kReset, kChangePassword}) {
    EXPECT_TRUE(h.dlg.skin().ignores(spot, false)) << spot;
    EXPECT_TRUE(h.dlg.skin().ignores(spot, true)) << spot;
  }
  EXPECT_TRUE(h.dlg.skin().ignores(kAlarmIndicator, false));
  EXPECT_FALSE(h.dlg.skin().ignores(kAlarmIndicator, true));
  for (int spot : {kConnect, kSearch, kAbout, kExit, kMinimise, kClose}) EXPECT_FALSE(h.dlg.skin().ignores(spot, false));

  // After login, Connect and Search are dead. The current tab refuses clicks but still hovers. Tab
  // 3 is live only while the device type is not SlaveBridge.
  h.log_in("192.168.1.5");
  ASSERT_TRUE(h.dlg.config_loaded());
  EXPECT_TRUE(h.dlg.skin().ignores(kConnect, false));
  EXPECT_TRUE(h.dlg.skin().ignores(kSearch, true));
  EXPECT_TRUE(h.dlg.skin().ignores(kTab0, false)) << "the current tab";
  EXPECT_FALSE(h.dlg.skin().ignores(kTab0, true));
  EXPECT_FALSE(h.dlg.skin().ignores(kTab3, false));
  // The type change takes effect with no new event, so ignores() reads the pages' type on every
  // call.
  h.pages.type = DeviceType::SlaveBridge;
  EXPECT_TRUE(h.dlg.skin().ignores(kTab3, false));
  EXPECT_TRUE(h.dlg.skin().ignores(kTab3, true));
}

// Without a configuration, a tab click neither switches tabs nor shows a page, and hovering draws
// nothing and leaves no hotspot hovered.
TEST(Skin, TabsWithoutConfigurationNeitherSwitchNorHover) {
  Harness h;
  h.dlg.skin().mouse_down(150, 60);
  EXPECT_EQ(h.dlg.skin().current_tab(), 0);
  EXPECT_TRUE(h.pages.tabs_shown.empty());
  h.dlg.skin().mouse_move(250, 60);
  EXPECT_EQ(h.canvas.count(SkinImage::TabHover), 0);
  EXPECT_EQ(h.dlg.skin().hovered(), kNoHotspot);
}

TEST(Skin, ClickingATabShowsItsPage) {
  Harness h;
  h.log_in("192.168.1.5");
  h.pages.tabs_shown.clear();
  h.canvas.invalidated.clear();
  h.dlg.skin().mouse_down(350, 60);
  EXPECT_EQ(h.dlg.skin().current_tab(), 2);
  EXPECT_EQ(h.pages.tabs_shown, std::vector<int>{2});
  EXPECT_EQ(h.canvas.invalidated.size(), 6u);
  // The session ends: back to tab 0.
  h.dlg.end_live_session();
  EXPECT_EQ(h.dlg.skin().current_tab(), 0);
  EXPECT_EQ(h.pages.tabs_shown.back(), 0);
}

// Entering a new hotspot redraws every normal image first (ten buttons and the five tabs other
// than the current one) and then the hover image last. Moving within the same hotspot draws
// nothing. The alarm indicator gets no hover image, so its last draw is a normal button.
TEST(Skin, HoverRedrawsNormalsThenTheHoveredImage) {
  Harness h;
  h.dlg.skin().mouse_move(50, 100);  // Connect
  EXPECT_EQ(h.dlg.skin().hovered(), kConnect);
  ASSERT_FALSE(h.canvas.draws.empty());
  const auto& last = h.canvas.draws.back();
  EXPECT_EQ(last.image, SkinImage::ButtonHover);
  EXPECT_EQ(last.which, kConnect);
  EXPECT_EQ(last.where, (Rect{0, 90, 100, 120}));
  EXPECT_EQ(h.canvas.count(SkinImage::ButtonNormal), 10);
  EXPECT_EQ(h.canvas.count(SkinImage::TabNormal), 5);  // all but the current tab

  const auto drawn = h.canvas.draws.size();
  h.dlg.skin().mouse_move(60, 110);  // same hotspot: nothing
  EXPECT_EQ(h.canvas.draws.size(), drawn);

  h.dlg.skin().mouse_move(45, 70);  // alarm indicator: normals only
  EXPECT_EQ(h.dlg.skin().hovered(), kAlarmIndicator);
  EXPECT_EQ(h.canvas.draws.back().image, SkinImage::ButtonNormal);
}

// While busy, a click, a hover and a press outside the hotspots are all ignored: no search is
// sent, nothing is hovered and the window does not move.
TEST(Skin, NothingAnswersWhileBusy) {
  Harness h;
  h.dlg.skin().mouse_down(50, 100);  // Connect shows the connect dialog and makes us busy
  ASSERT_TRUE(h.dlg.comm_port().visible());
  ASSERT_TRUE(h.dlg.busy());
  h.dlg.skin().mouse_down(50, 170);
  h.dlg.skin().mouse_move(50, 170);
  h.dlg.skin().mouse_down(400, 400);
  EXPECT_EQ(h.device.count(MSG_SEARCH_REQ), 0);
  EXPECT_EQ(h.dlg.skin().hovered(), kNoHotspot);
  EXPECT_EQ(h.window.moves, 0);
}

// A press outside every hotspot starts a window move and also clears the hover left by the earlier
// move.
TEST(Skin, DraggingOutsideTheHotspotsMovesTheWindow) {
  Harness h;
  h.dlg.skin().mouse_move(50, 100);
  h.dlg.skin().mouse_down(400, 400);
  EXPECT_EQ(h.window.moves, 1);
  EXPECT_EQ(h.dlg.skin().hovered(), kNoHotspot);
}

// The paint starts with the background, draws the current tab as selected and the rest as normal,
// and shows page 0.
TEST(Skin, PaintDrawsTheWholeSkinWithTheCurrentTabSelected) {
  Harness h;
  h.dlg.skin().paint();
  EXPECT_EQ(h.canvas.draws.front().image, SkinImage::Background);
  EXPECT_EQ(h.canvas.count(SkinImage::TabSelected), 1);
  EXPECT_EQ(h.canvas.count(SkinImage::TabNormal), 5);
  EXPECT_EQ(h.canvas.count(SkinImage::ButtonNormal), 10);
  EXPECT_EQ(h.canvas.count(SkinImage::AlarmIdle), 1);
  EXPECT_EQ(h.pages.tabs_shown, std::vector<int>{0});
}

// Before a configuration, two seconds pass without any quiet frame. The connect dialog opened by
// open() is cancelled first so the login can proceed.
TEST(Skin, AlarmIndicatorAnimatesOnlyWithAConfiguration) {
  Harness h;
  h.dlg.open();
  h.run(2);
  EXPECT_EQ(h.canvas.count(SkinImage::AlarmQuiet), 0);
  h.children.shown.clear();
  h.dlg.comm_port().cancel();
  h.log_in("192.168.1.5");
  h.canvas.draws.clear();
  h.run(1.2);  // six ticks: frames 1, 2, 3, 4, then nothing at 5, then 0
  std::vector<int> frames;
  for (const auto& d : h.canvas.draws) {
    if (d.image == SkinImage::AlarmQuiet) frames.push_back(d.which);
  }
  EXPECT_EQ(frames.size(), 5u);
}

// open() shows tab 0 immediately. Within 0.1 s it titles the window and opens the connect dialog
// once, which makes the dialog busy. Nothing is sent.
TEST(Startup, WithoutAStartupAddressTheConnectDialogOpens) {
  Harness h;
  h.dlg.open();
  EXPECT_EQ(h.pages.tabs_shown, std::vector<int>{0});
  h.run(0.1);
  EXPECT_EQ(h.window.title, "Airmast");
  EXPECT_TRUE(h.dlg.comm_port().visible());
  EXPECT_EQ(h.children.times_shown(ChildDialog::CommPort), 1);
  EXPECT_TRUE(h.dlg.busy());
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 0);
}

// The startup file names an address that is already remembered. It is added again, so the list
// holds it twice. It is connected within 1.2 s without the connect dialog.
TEST(Startup, StartupAddressIsListedAgainAndConnectedAtOnce) {
  Harness h;
  h.settings.remember_from_connect_dialog("192.168.1.5");
  std::filesystem::create_directories(h.folder);
  std::ofstream(h.folder / "RUR.INI") << "[COMMUNICATION]\nQTV=192.168.1.5\n";
  h.dlg.open();
  h.run(1.2);
  EXPECT_EQ(h.settings.remembered_addresses(), (std::vector<std::string>{"192.168.1.5", "192.168.1.5"}));
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
  EXPECT_FALSE(h.dlg.comm_port().visible());
}

// Exit and the title bar's close button share one confirmation. With kNo the window survives; with
// kYes it is destroyed and the dialog reports closed.
TEST(Closing, ExitAsksAndClosesOnlyOnYes) {
  Harness h;
  h.boxes.set_answer(platform::MessageResult::kNo);
  h.dlg.skin().mouse_down(50, 380);  // Exit
  EXPECT_EQ(h.boxes.texts().back(), "Really exit Access Point ?");
  EXPECT_FALSE(h.window.destroyed);
  h.boxes.set_answer(platform::MessageResult::kYes);
  h.dlg.skin().mouse_down(700, 10);  // the title bar's close button
  EXPECT_TRUE(h.window.destroyed);
  EXPECT_TRUE(h.dlg.closed());
}

// A close requested at 3 s during a silent connect stops the flow: only the request at 1 s goes
// out, and there is no retry at 7 s.
TEST(Closing, ClosingDuringAFlowStopsIt) {
  Harness h;
  h.device.silent = true;
  h.settings.remember_from_connect_dialog("192.168.1.5");
  h.loop.add_timer(std::chrono::seconds(3), [&] { h.dlg.close_requested(); });
  h.dlg.connect(1);
  h.run(60);
  EXPECT_TRUE(h.dlg.closed());
  EXPECT_EQ(h.device.count(MSG_CONNECT_REQ), 1);
}

// The web server button opens the chosen address as a URL and destroys the window with no
// confirmation box. That address becomes the current one.
TEST(Closing, WebServerEndsTheProgramWithoutAsking) {
  Harness h;
  h.dlg.skin().mouse_down(50, 100);
  h.dlg.comm_port().set_address({192, 168, 1, 9});
  h.dlg.comm_port().web_server();
  EXPECT_EQ(h.shell.urls, std::vector<std::string>{"http://192.168.1.9"});
  EXPECT_TRUE(h.window.destroyed);
  EXPECT_TRUE(h.boxes.texts().empty());
  EXPECT_EQ(h.settings.current_address(), "192.168.1.9");
}

// Only these two key codes are swallowed; ordinary keys such as 'A' pass through.
TEST(Keyboard, EnterAndEscapeAreSwallowed) {
  EXPECT_TRUE(SkinInput::swallows_key(0x0D));
  EXPECT_TRUE(SkinInput::swallows_key(0x1B));
  EXPECT_FALSE(SkinInput::swallows_key('A'));
}

}  // namespace
}  // namespace airmast::testing
