// The status monitor: the poll and what the icon and its tip show, the
// radio kept in step, missed polls, the mouse on the icon, the service
// check, and a driver host that is slow or gone.
#include "client/tray/link_icons.h"
#include "client/tray/tests/tray_fixture.h"

namespace tray::testing {
namespace {

struct BandCase {
  const char* name;
  std::uint8_t network_type;
  std::uint32_t link_state;
  std::uint8_t quality;
  bool radio_on;
  std::string shown;  // the icon's last change
};

TEST_F(TrayTest, EachLinkStateShowsItsIconAndTip) {
  // Quality picks a band by its lowest value: 12, 9, 5 or 1. The percent is quality*100/15 rounded
  // down, so 10 gives 66 and 8 gives 53. Quality 0 falls to the last band, "no link", and 40 is
  // held at 15. A link state other than 1 gives 0. Ad hoc (type 0) with a link and the demo type 3
  // both show the best quality; the demo does so without asking for the link.
  const BandCase cases[] = {
      {"quality 15", 1, 1, 15, true, "modify 512 Quillon Wireless LAN: excellent link (100%)"},
      {"quality 12", 1, 1, 12, true, "modify 512 Quillon Wireless LAN: excellent link (80%)"},
      {"quality 10", 1, 1, 10, true, "modify 512 Quillon Wireless LAN: good link (66%)"},
      {"quality 9", 1, 1, 9, true, "modify 512 Quillon Wireless LAN: good link (60%)"},
      {"quality 8", 1, 1, 8, true, "modify 513 Quillon Wireless LAN: fair link (53%)"},
      {"quality 5", 1, 1, 5, true, "modify 513 Quillon Wireless LAN: fair link (33%)"},
      {"quality 4", 1, 1, 4, true, "modify 514 Quillon Wireless LAN: poor link (26%)"},
      {"quality 1", 1, 1, 1, true, "modify 514 Quillon Wireless LAN: poor link (6%)"},
      {"quality 0", 1, 1, 0, true, "modify 514 Quillon Wireless LAN: no link (0%)"},
      {"beyond the scale", 1, 1, 40, true, "modify 512 Quillon Wireless LAN: excellent link (100%)"},
      {"link down", 1, 4, 15, true, "modify 514 Quillon Wireless LAN: no link (0%)"},
      {"ad hoc, link up", 0, 1, 2, true, "modify 512 Quillon Wireless LAN: excellent link (100%)"},
      {"ad hoc demo, no link asked", 3, 4, 0, true, "modify 512 Quillon Wireless LAN: excellent link (100%)"},
      {"radio off", 1, 1, 15, false, "modify 515 Quillon Wireless LAN: radio off"},
  };
  for (const auto& c : cases) {
    device_.answers[OID_PRIV_GET_NETWORK_TYPE] = {c.network_type};
    device_.answers[OID_PRIV_LINK_STATE] = u32(c.link_state);
    device_.answers[OID_PRIV_LINK_QUALITY] = {c.quality};
    device_.answers[OID_PRIV_GET_RADIO] = u32(c.radio_on ? 1 : 0);
    shell_.log.clear();
    running();
    // The add carries the title as its tip; only the modify after it shows the band.
    EXPECT_EQ(shell_.icon_changes().front(), "add 128 Quillon Wireless LAN Settings") << c.name;
    EXPECT_EQ(shell_.icon_changes().back(), c.shown) << c.name;
    // A fresh window per case, so each case starts with an add.
    window_.reset();
  }
}

TEST_F(TrayTest, FailedRequestsLeaveTheirPresets) {
  // No network type: the preset says ad hoc demo, which needs no link.
  device_.failing_codes.insert(OID_PRIV_GET_NETWORK_TYPE);
  running();
  EXPECT_EQ(window_->quality(), 15);
  window_.reset();
  // No link state: its preset is not "connected".
  device_.failing_codes = {OID_PRIV_LINK_STATE};
  running();
  EXPECT_EQ(window_->quality(), 0);
}

TEST_F(TrayTest, AnUnchangedLinkChangesNothingAndAChangeIsShownAtTheNextPoll) {
  running();
  const auto before = shell_.icon_changes().size();
  const int opens = device_.opens, finds = device_.finds;
  // Nothing changes: update_icon returns early while the icon, quality and tip id match what was
  // last shown.
  tick(5);
  EXPECT_EQ(shell_.icon_changes().size(), before);
  EXPECT_EQ(device_.opens - opens, 5) << "one exchange a poll, the icon update's radio request in it";
  EXPECT_EQ(device_.finds - finds, 5);
  device_.answers[OID_PRIV_LINK_QUALITY] = {10};
  tick();
  EXPECT_EQ(shell_.icon_changes().size(), before + 1);
  // Quality 10 lies in the band from 9: icon 512 and 10*100/15 = 66 percent.
  EXPECT_EQ(shell_.icon_changes().back(), "modify 512 Quillon Wireless LAN: good link (66%)");
}

TEST_F(TrayTest, TheRadioSwitchedOffByAnotherProgramReachesTheIconAndEnableRadio) {
  auto& w = running();
  device_.answers[OID_PRIV_GET_RADIO] = u32(0);
  // The poll's radio request reads 0, so the icon turns to 515, EnableRadio is written 0 and the
  // shell hears "radio off" once.
  tick();
  EXPECT_EQ(shell_.icon_changes().back(), "modify 515 Quillon Wireless LAN: radio off");
  EXPECT_EQ(enable_radio(), 0);
  EXPECT_FALSE(w.radio_wanted());
  EXPECT_TRUE(w.menu().item(0, ID_RADIO_OFF)->checked);
  EXPECT_EQ(shell_.count("radio off"), 1);
}

TEST_F(TrayTest, TheIconGoesAtTheFourthMissedPollAndComesBackAtTheNextGoodOne) {
  auto& w = running();
  device_.present = false;  // the driver host is killed
  // Each failed poll counts one miss while the icon stays.
  tick(3);
  EXPECT_TRUE(w.icon_present());
  EXPECT_EQ(w.missed_polls(), 3);
  // The fourth miss passes the limit and removes the icon, setting the quality back to unknown.
  tick();
  EXPECT_FALSE(w.icon_present());
  EXPECT_EQ(shell_.icon_changes().back(), "delete");
  EXPECT_EQ(w.quality(), kQualityUnknown);
  // With no icon, misses no longer count, so no second delete comes.
  tick(5);
  EXPECT_EQ(shell_.count("delete"), 1);
  device_.present = true;  // and started again
  // The first good poll adds the icon again and zeroes the misses. The add uses the icon last
  // chosen, 512, and the update that follows sets the tip.
  tick();
  EXPECT_TRUE(w.icon_present());
  const auto changes = shell_.icon_changes();
  EXPECT_EQ(changes[changes.size() - 2], "add 512 Quillon Wireless LAN Settings");
  EXPECT_EQ(changes.back(), "modify 512 Quillon Wireless LAN: excellent link (100%)");
  EXPECT_EQ(w.missed_polls(), 0);
}

TEST_F(TrayTest, AMissBetweenGoodPollsStartsTheCountAgain) {
  auto& w = running();
  device_.present = false;
  tick(3);
  device_.present = true;
  // A good poll zeroes the count, so three misses followed by three more never reach a fourth.
  tick();
  device_.present = false;
  tick(3);
  EXPECT_TRUE(w.icon_present());
}

// A driver host that has stopped answering: every call waits out the time
// limit and fails.
class SilentHost final : public applet::DeviceAccess {
 public:
  SilentHost(platform::VirtualLoop& loop) : loop_(loop) {}
  int calls = 0;
  std::optional<std::string> find_first_match(std::string_view) override { return wait(), std::nullopt; }
  bool find_first_match_ex(std::string&, std::string&, std::string&) override { return wait(), false; }
  int open(const std::string&, std::uint32_t&) override { return wait(), -1; }
  bool ioctl(int, std::uint32_t, std::span<std::uint8_t>) override { return wait(), false; }
  void close(const std::string&, std::uint32_t, int) override {}
  std::uint32_t last_error() const override { return ERROR_TIMEOUT; }

 private:
  void wait() {
    ++calls;
    // Each call moves the virtual loop on by 5 s and fails, as a call that waited out the time
    // limit does.
    loop_.advance(std::chrono::seconds(5));
  }
  platform::VirtualLoop& loop_;
};

TEST_F(TrayTest, ASilentHostHoldsEachEventForOneTimeLimitAtMost) {
  SilentHost silent(loop_);
  device_port_ = &silent;
  auto& w = make_window();
  const auto started = loop_.now();
  w.start();
  EXPECT_EQ(silent.calls, 1) << "the start gave up after the first call";
  EXPECT_EQ(loop_.now() - started, std::chrono::seconds(5));
  // Each icon message begins a new event, so it may try the host once again, never more.
  for (const auto code : {WM_LBUTTONDOWN, WM_LBUTTONUP, kSingleClick}) {
    const int calls = silent.calls;
    w.icon_message(code);
    EXPECT_LE(silent.calls - calls, 1) << code;
  }
  int calls = silent.calls;
  w.command(ID_RADIO_OFF);
  EXPECT_EQ(silent.calls - calls, 1);
  // A poll tick: one wait.
  calls = silent.calls;
  // run_until stops as soon as a poll has made its call, waiting at most 1500 ms of virtual time.
  EXPECT_TRUE(loop_.run_until([&] { return silent.calls > calls; }, std::chrono::milliseconds(1500)));
  EXPECT_EQ(silent.calls - calls, 1);
  w.end();
}

TEST_F(TrayTest, AClickShowsTheMenuAfterTheClickTimeAndCtrlShiftChoosesTheExtendedOne) {
  struct ClickCase {
    const char* name;
    bool ctrl_shift;
    std::uint32_t down, up;
    int menu;
  };
  // The first button-down fixes the extended menu from Ctrl and Shift. A left click then shows
  // menu 0, or 1 when extended; a right click shows 0, or 2 when extended.
  const ClickCase cases[] = {
      {"left", false, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
      {"right", false, WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
      {"left, extended", true, WM_LBUTTONDOWN, WM_LBUTTONUP, 1},
      {"right, extended", true, WM_RBUTTONDOWN, WM_RBUTTONUP, 2},
  };
  for (const auto& c : cases) {
    auto& w = running();
    shell_.menus_shown.clear();
    shell_.ctrl_shift = c.ctrl_shift;
    w.icon_message(c.down);
    EXPECT_EQ(w.pressed(), 1) << c.name;
    w.icon_message(c.up);
    // Held keys count only at the very first click.
    shell_.ctrl_shift = !c.ctrl_shift;
    // The menu comes between 499 and 501 ms after the button-down, when the click timer fires with
    // the cursor still near the click point.
    loop_.run_for(std::chrono::milliseconds(499));
    EXPECT_TRUE(shell_.menus_shown.empty()) << c.name;
    loop_.run_for(std::chrono::milliseconds(2));
    EXPECT_EQ(shell_.menus_shown, std::vector<int>{c.menu}) << c.name;
    // A second click shows the same menu even though the keys now differ.
    w.icon_message(c.down);
    w.icon_message(c.up);
    loop_.run_for(std::chrono::milliseconds(600));
    EXPECT_EQ(shell_.menus_shown, (std::vector<int>{c.menu, c.menu})) << c.name;
    // A new window per case forgets the extended menu fixed before.
    window_.reset();
    shell_.ctrl_shift = false;
  }
}

TEST_F(TrayTest, TwoClicksWithinTheClickTimeOpenTheLinkStatusPageAndShowNoMenu) {
  auto& w = running();
  w.icon_message(WM_LBUTTONDOWN);
  w.icon_message(WM_LBUTTONUP);
  loop_.run_for(std::chrono::milliseconds(200));
  // The double click within the click time cancels the timer, so no menu shows, and it opens the
  // link status page.
  w.icon_message(WM_LBUTTONDBLCLK);
  w.icon_message(WM_LBUTTONUP);
  tick(2);
  EXPECT_EQ(applet_.openings, (std::vector<RecordingApplet::Opening>{{3, "STATUS"}}));
  EXPECT_TRUE(shell_.menus_shown.empty());
}

TEST_F(TrayTest, AClickWhoseCursorMovedAwayShowsNoMenu) {
  auto& w = running();
  shell_.at = {100, 100};
  w.icon_message(WM_LBUTTONDOWN);
  w.icon_message(WM_LBUTTONUP);
  // 16 pixels off is not less than the slop of 16, so the click is dropped.
  shell_.at = {116, 100};
  tick();
  EXPECT_TRUE(shell_.menus_shown.empty());
  shell_.at = {100, 100};
  w.icon_message(WM_LBUTTONDOWN);
  w.icon_message(WM_LBUTTONUP);
  // 15 and 15 pixels off are both under 16, so the menu shows.
  shell_.at = {115, 85};
  tick();
  EXPECT_EQ(shell_.menus_shown, std::vector<int>{0});
}

TEST_F(TrayTest, AHeldButtonShowsThePressedIconUntilTheClickTimesMenuEndsThePress) {
  auto& w = running();
  w.icon_message(WM_LBUTTONDOWN);
  // 516 is the pressed form of the best band's 512.
  EXPECT_EQ(shell_.icon_changes().back(), "modify 516 Quillon Wireless LAN: excellent link (100%)");
  // The click timer finds the button still held: a click's menu shows and
  // ends the press; a held button past it shows no second menu.
  loop_.run_for(std::chrono::milliseconds(600));
  EXPECT_EQ(shell_.menus_shown, std::vector<int>{0});
  // The click's menu clears pressed_, so later polls count no long press.
  EXPECT_EQ(w.pressed(), 0);
  EXPECT_EQ(shell_.icon_changes().back(), "modify 512 Quillon Wireless LAN: excellent link (100%)");
}

TEST_F(TrayTest, ALongPressCountsTicksWhileTheMenuCannotShow) {
  auto& w = running();
  // A press that the click timer does not turn into a click: the cursor
  // left and came back.
  shell_.at = {0, 0};
  w.icon_message(WM_LBUTTONDOWN);
  shell_.at = {50, 0};
  // The timer fires with the cursor 50 pixels away, so there is no click; pressed_ is left
  // counting up once a poll.
  loop_.run_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(shell_.menus_shown.empty());
  shell_.at = {0, 0};
  tick();
  EXPECT_EQ(w.pressed(), 2);
  EXPECT_TRUE(shell_.menus_shown.empty());
  // pressed_ passes 2 with the cursor back near the click point, so the poll posts a long press,
  // which marks the right button and shows menu 0.
  tick();
  EXPECT_EQ(shell_.menus_shown, std::vector<int>{0}) << "a long press shows the right button's menu";
}

struct ServiceCase {
  const char* name;
  std::optional<std::uint32_t> state;
  std::optional<std::uint32_t> flags;
  bool usb;
  bool managed;
};

TEST_F(TrayTest, TheWirelessServiceControlsOnlyAQualifyingAdapterItWasToldToControl) {
  // Only the first case meets every condition: the service is running, bit 0x8000 is set and the
  // adapter qualifies. 0x7FFF has every lower bit but not that one.
  const ServiceCase cases[] = {
      {"service, flag, NDIS 5.1", platform::SERVICE_RUNNING, 0x8000, true, false},
      {"service stopped", platform::SERVICE_STOPPED, 0x8000, true, true},
      {"service not installed", std::nullopt, 0x8000, true, true},
      {"flag clear", platform::SERVICE_RUNNING, 0x7FFF, true, true},
      {"no ControlFlags", platform::SERVICE_RUNNING, std::nullopt, true, true},
      {"PC Card driver fails the 802.11 request", platform::SERVICE_RUNNING, 0x8000, false, true},
  };
  // The flag is read under the interfaces key plus the adapter's name, here 0001.
  const std::string key = std::string(kServiceInterfacesKey) + "0001";
  for (const auto& c : cases) {
    connected_pccard(15);
    if (c.usb) usb_adapter();
    platform::set_service_state(kWirelessService, c.state);
    // The value is deleted first, so the case without ControlFlags finds none left from the case
    // before.
    registry_.delete_value(HKLM, key, "ControlFlags");
    if (c.flags) helpers_.write_dword(HKLM, key, "ControlFlags", *c.flags);
    EXPECT_EQ(managed_here(device_, helpers_, platform::query_service_state), c.managed) << c.name;
  }
  // With no adapter the check returns true after asking for the service's state but before any
  // driver request or registry read.
  device_.present = false;
  EXPECT_TRUE(managed_here(device_, helpers_, platform::query_service_state)) << "no adapter";
}

}  // namespace
}  // namespace tray::testing
