// The tray's main window: its start, the menu and its commands, the applet
// openings, the registered messages and the end.
#include <algorithm>
#include <fstream>

#include "client/applet/tray_control.h"
#include "client/tray/tests/tray_fixture.h"

namespace tray::testing {
namespace {

using Opening = RecordingApplet::Opening;

// An EnableRadio of 0 makes start want the radio off, with OFF checked in both sub-menus; polling
// begins at start, before any tick.
TEST_F(TrayTest, StartTakesTheRadioFromEnableRadioAndChecksItInTheMenus) {
  helpers_.write_number(HKLM, parameters_, "EnableRadio", 0);
  device_.answers[OID_PRIV_GET_RADIO] = u32(0);
  auto& w = make_window();
  ASSERT_TRUE(w.start());
  EXPECT_FALSE(w.radio_wanted());
  for (const int index : {0, 1}) {
    EXPECT_TRUE(w.menu().item(index, ID_RADIO_OFF)->checked) << index;
    EXPECT_FALSE(w.menu().item(index, ID_RADIO_ON)->checked) << index;
  }
  EXPECT_EQ(w.title(), "Quillon Wireless LAN Settings");
  EXPECT_TRUE(w.polling());
}

// The fixture starts WZCSVC and writes ControlFlags for adapter 0001, so the tray does not manage
// it and Configure and WEP are grayed while the radio items stay enabled.
TEST_F(TrayTest, WithTheWirelessServiceInControlConfigurationAndWepAreGrayed) {
  service_in_control();
  auto& w = running();
  EXPECT_FALSE(w.managed());
  for (const int index : {0, 1}) {
    EXPECT_FALSE(w.menu().item(index, ID_CONFIGURE)->enabled) << index;
    EXPECT_FALSE(w.menu().item(index, ID_WEP)->enabled) << index;
    EXPECT_TRUE(w.menu().item(index, ID_RADIO_OFF)->enabled) << index;
  }
  // The service stops: the next menu asks again and offers the items.
  platform::set_service_state("WZCSVC", platform::SERVICE_STOPPED);
  // Right button down and up, then a tick, show sub-menu 0; last_menu records item states as they
  // were then.
  w.icon_message(WM_RBUTTONDOWN);
  w.icon_message(WM_RBUTTONUP);
  tick();
  ASSERT_EQ(shell_.menus_shown, std::vector<int>{0});
  for (const auto& item : shell_.last_menu) {
    if (item.command == ID_CONFIGURE || item.command == ID_WEP) {
      EXPECT_TRUE(item.enabled) << item.text;
    }
  }
}

// One table lacks link icon 517 and the other has no menus; either makes start fail with a single
// beep and no polling over ten seconds.
TEST_F(TrayTest, AMissingIconOrMenuBeepsAndTheTrayStaysWithoutIconOrPoll) {
  const client::ResTable& full = client::koral_resource_table();
  std::vector<client::ResIcon> icons(full.icons, full.icons + full.icon_count);
  std::erase_if(icons, [](const client::ResIcon& i) { return i.id == 517; });
  client::ResTable without_icon = full;
  without_icon.icons = icons.data();
  without_icon.icon_count = icons.size();
  client::ResTable without_menu = full;
  without_menu.menu_count = 0;

  // The window is reset at the end of each pass, before the local resources it points at go out of
  // scope.
  for (const auto* table : {&without_icon, &without_menu}) {
    const auto resources = client::Resources::from_table(*table);
    resources_in_use_ = &resources;
    shell_.log.clear();
    auto& w = make_window();
    EXPECT_FALSE(w.start());
    tick(10);
    EXPECT_EQ(shell_.log, std::vector<std::string>{"beep"});
    EXPECT_FALSE(w.polling());
    // It still ends when asked.
    w.message(kStopMessage);
    EXPECT_TRUE(w.ended());
    window_.reset();
  }
}

TEST_F(TrayTest, StopFromASecondStartEndsTheRunningTrayAndRemovesItsIcon) {
  auto& w = running();
  // The first mutex stands for the running tray and the second for the new start, which broadcasts
  // and exits.
  platform::NamedMutex first(kTrayMutexName);
  platform::NamedMutex second(kTrayMutexName);
  EXPECT_EQ(start_up(CommandLine("STOP"), second, platform::broadcast_message), StartOutcome::kExit);
  // Ten virtual milliseconds let the loop deliver the broadcast.
  loop_.run_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(w.ended());
  EXPECT_EQ(shell_.log.back(), "ended");
  EXPECT_EQ(shell_.icon_changes().back(), "delete");
  EXPECT_FALSE(w.polling());
}

TEST_F(TrayTest, ASecondStartWithoutWordsMakesTheRunningTrayOpenTheConfigurationPage) {
  running();
  platform::NamedMutex first(kTrayMutexName);
  platform::NamedMutex second(kTrayMutexName);
  // An empty command line makes the running tray post a Configure command, so the applet opens
  // with action 3 on CONFIGURE.
  EXPECT_EQ(start_up(CommandLine(""), second, platform::broadcast_message), StartOutcome::kExit);
  loop_.run_for(std::chrono::milliseconds(10));
  EXPECT_EQ(applet_.openings, (std::vector<Opening>{{3, "CONFIGURE"}}));
}

TEST_F(TrayTest, EachPageCommandOpensTheAppletOnItsPage) {
  auto& w = running();
  for (const auto id : {ID_CONFIGURE, ID_STATUS, ID_ABOUT, ID_WEP}) w.command(id);
  EXPECT_EQ(applet_.openings,
            (std::vector<Opening>{{3, "CONFIGURE"}, {3, "STATUS"}, {3, "ABOUT"}, {3, "WEP"}}));
  // Without the library nothing happens, and the page is still wanted when it is back.
  applet_.present = false;
  w.command(ID_WEP);
  applet_.present = true;
  w.command(ID_ABOUT);
  EXPECT_EQ(applet_.openings.size(), 5u);
  EXPECT_EQ(applet_.openings.back(), (Opening{3, "ABOUT"}));
}

TEST_F(TrayTest, CONFIGUREOnTheCommandLineOpensTheConfigurationPageAtTheFirstTick) {
  // The tray opens the page on the tick after the one that `running` uses for the first poll.
  running("CONFIGURE");
  tick();
  EXPECT_EQ(applet_.openings, (std::vector<Opening>{{3, "CONFIGURE"}}));
}

// INSTALL opens first without consuming the pending CONFIGURE page, so the first Status command
// opens CONFIGURE and only the second opens STATUS.
TEST_F(TrayTest, INSTALLIsPassedOnOnceAndThePagesFollowAfterIt) {
  auto& w = running("INSTALL");
  tick();
  w.command(ID_STATUS);
  EXPECT_EQ(applet_.openings, (std::vector<Opening>{{3, "INSTALL"}, {3, "CONFIGURE"}}));
  w.command(ID_STATUS);
  EXPECT_EQ(applet_.openings.back(), (Opening{3, "STATUS"}));
}

TEST_F(TrayTest, ADoubleClickWhileTheSheetIsOpenBringsItForwardAndOpensNoSecond) {
  auto& w = running();
  std::vector<std::string> heard;
  platform::MessageWindow sheet(loop_, [&](std::string_view m) { heard.emplace_back(m); });
  // Stands for the modal sheet: inside Configure the loop keeps running, and the icon is
  // double-clicked while the open count is 1.
  applet_.while_open = [&] {
    EXPECT_EQ(w.applet_open_count(), 1);
    // The sheet's modal loop goes on dispatching: the icon is double-clicked meanwhile.
    loop_.post([&] {
      w.icon_message(WM_LBUTTONDOWN);
      w.icon_message(WM_LBUTTONUP);
      w.icon_message(WM_LBUTTONDBLCLK);
    });
    loop_.run_for(std::chrono::seconds(2));
  };
  w.command(ID_CONFIGURE);
  EXPECT_EQ(applet_.openings, (std::vector<Opening>{{3, "CONFIGURE"}}));
  // The second request raises the window once, broadcasts the popup message the sheet hears, and
  // opens and shows no menu.
  EXPECT_EQ(shell_.count("forward"), 1);
  EXPECT_EQ(heard, std::vector<std::string>{"KORALCFG.CPL POPUP"});
  EXPECT_EQ(w.applet_open_count(), 0);
  EXPECT_TRUE(shell_.menus_shown.empty());
}

TEST_F(TrayTest, RadioOffAndOnReachTheDriverTheRegistryAndTheIcon) {
  auto& w = running();
  device_.sent.clear();
  // Set before the command so that the icon update after the set reads the radio as off.
  device_.answers[OID_PRIV_GET_RADIO] = u32(0);  // the driver as the set leaves it
  w.command(ID_RADIO_OFF);
  ASSERT_FALSE(device_.sent.empty());
  // The first request sent is the radio set, with value 0.
  EXPECT_EQ(device_.sent[0], (applet::testing::SentRequest{OID_PRIV_SET_RADIO, u32(0)}));
  EXPECT_EQ(enable_radio(), 0);
  EXPECT_EQ(shell_.icon_changes().back(), "modify 515 Quillon Wireless LAN: radio off");
  EXPECT_EQ(shell_.count("radio off"), 1);
  EXPECT_TRUE(w.menu().item(0, ID_RADIO_OFF)->checked);

  // Asking again for what is wanted already sends nothing.
  device_.sent.clear();
  // The radio is already wanted off, so set_radio returns before any request.
  w.command(ID_RADIO_OFF);
  EXPECT_TRUE(device_.sent.empty());

  // The driver reads on again, so the icon returns to the link icon 512 with its tip.
  device_.answers[OID_PRIV_GET_RADIO] = u32(1);
  w.command(ID_RADIO_ON);
  EXPECT_EQ(device_.sent[0], (applet::testing::SentRequest{OID_PRIV_SET_RADIO, u32(1)}));
  EXPECT_EQ(enable_radio(), 1);
  EXPECT_EQ(shell_.icon_changes().back(), "modify 512 Quillon Wireless LAN: excellent link (100%)");
}

TEST_F(TrayTest, AChoiceInTheMenuArrivesAsACommandAfterTheMenuHasGone) {
  auto& w = running();
  shell_.menu_choice = ID_RADIO_OFF;
  device_.sent.clear();
  const auto set_radio_sent = [&] {
    const auto codes = device_.codes();
    return std::count(codes.begin(), codes.end(), OID_PRIV_SET_RADIO);
  };
  // The long press shows sub-menu 0 and returns ID_RADIO_OFF as the choice; the command is posted
  // and runs only when the loop turns.
  w.icon_message(kLongPress);
  EXPECT_EQ(shell_.menus_shown, std::vector<int>{0});
  EXPECT_EQ(set_radio_sent(), 0) << "not yet: the menu call has not returned when the choice is made";
  loop_.run_for(std::chrono::milliseconds(1));
  EXPECT_EQ(set_radio_sent(), 1);
}

// One exit answer, whether the tray must end, and whether the startup entries must be removed.
struct ExitCase {
  const char* name;
  ExitAnswer answer;
  bool ends;
  bool entries_go;
};

TEST_F(TrayTest, TheExitQuestionEndsTheTrayAndWithItsBoxRemovesTheStartupEntries) {
  const ExitCase cases[] = {
      {"cancel", {false, true}, false, false},
      {"ok", {true, false}, true, false},
      {"ok, do not start again", {true, true}, true, true},
  };
  for (const auto& c : cases) {
    startup_entries_removed_ = 0;
    shell_.exit_answer = c.answer;
    auto& w = running();
    w.command(ID_EXIT_ASK);
    EXPECT_EQ(w.ended(), c.ends) << c.name;
    EXPECT_EQ(startup_entries_removed_, c.entries_go ? 1 : 0) << c.name;
    // Each case gets a fresh window from running().
    window_.reset();
  }
}

TEST_F(TrayTest, TheStartupEntriesTheAppletWroteAreTheOnesThatGo) {
  // A real tray control writes the Run value and the autostart file, and the exit callback is
  // pointed at its removal, so both must be gone after OK with the box.
  applet::TrayControl control(helpers_, [](const std::vector<std::string>&) { return true; }, "koralsta",
                              scratch_ / "autostart");
  ASSERT_TRUE(control.start());
  shell_.exit_answer = {true, true};
  auto services_with_control = services();
  services_with_control.remove_startup_entries = [&] { control.remove_entries(); };
  TrayWindow w(services_with_control, CommandLine());
  ASSERT_TRUE(w.start());
  w.command(ID_EXIT_ASK);
  std::string run;
  EXPECT_FALSE(helpers_.read_text(HKLM, applet::kRunKey, applet::kTrayRunValue, run));
  EXPECT_FALSE(std::filesystem::exists(control.autostart_file()));
}

TEST_F(TrayTest, TaskbarCreatedPutsTheIconBackAndPollingGoesOn) {
  auto& w = running();
  shell_.log.clear();
  // After the new notification area the icon is deleted, added with the title as tip, then shown
  // as no link until the next poll restores the quality.
  platform::broadcast_message(kTaskbarCreated);
  loop_.run_for(std::chrono::milliseconds(10));
  const auto changes = shell_.icon_changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], "delete");
  EXPECT_EQ(changes[1], "add 512 Quillon Wireless LAN Settings");
  EXPECT_EQ(changes[2], "modify 514 Quillon Wireless LAN: no link (0%)") << "no quality until the next poll";
  EXPECT_TRUE(w.polling());
  tick();
  EXPECT_EQ(shell_.icon_changes().back(), "modify 512 Quillon Wireless LAN: excellent link (100%)");
}

TEST_F(TrayTest, TheAboutCommandOfTheSystemMenuShowsTheTraysAboutBox) {
  auto& w = running();
  // 0x98F lies just below the About range and is left to the caller; IDM_ABOUTBOX shows the tray's
  // four-line box.
  EXPECT_FALSE(w.system_command(0x98F));
  EXPECT_TRUE(w.system_command(IDM_ABOUTBOX));
  ASSERT_TRUE(shell_.about);
  EXPECT_EQ(shell_.about->caption, "About Quillon Wireless Status");
  ASSERT_EQ(shell_.about->lines.size(), 4u);
  EXPECT_EQ(shell_.about->lines[0], "Quillon Status Tray Applet");
  EXPECT_EQ(shell_.about->lines[1], "1.07.29.1032");
  EXPECT_EQ(shell_.about->lines[3], "Corvane Systems Corporation");
}

}  // namespace
}  // namespace tray::testing
