// The sheet and the applet's entry points: the PC Card page and its
// values, the start page, a second sheet bringing the first forward, and
// Configure and CPlApplet as installers and the Control Panel call them.
#include "client/applet/applet.h"

#include <gtest/gtest.h>

#include "client/applet/resource_map.h"
#include "client/applet/tests/applet_fixture.h"

namespace applet::testing {
namespace {

// Runs a ConfigSheet without showing a window: it counts runs, records the id of the page the
// sheet opens on, calls during_run if one is set, then ends the sheet with the preset result and
// returns that result.
class ScriptedPresenter final : public SheetPresenter {
 public:
  ScriptedPresenter(platform::Loop& loop, platform::MessageBox& messages) : loop_(loop), messages_(messages) {}
  platform::Loop& loop() override { return loop_; }
  Orientation orientation() override { return Orientation::kLandscape; }
  platform::MessageBox& messages() override { return messages_; }
  SheetResult run(ConfigSheet& sheet) override {
    ++runs;
    // start_page() is an index into pages(); the id is kept so that tests compare page kinds
    // instead of positions.
    start_page = sheet.pages()[static_cast<std::size_t>(sheet.start_page())]->id();
    // The hook runs while the sheet counts as open, which is how a test makes a second
    // double-click arrive during the first.
    if (during_run) during_run(sheet);
    // Ending the sheet before returning gives the sheet the same result that the caller sees.
    sheet.end(result);
    return result;
  }
  int runs = 0;
  PageId start_page = PageId::kConfiguration;
  SheetResult result = SheetResult::kOk;
  std::function<void(ConfigSheet&)> during_run;

 private:
  platform::Loop& loop_;
  platform::MessageBox& messages_;
};

class AppletEntryTest : public AppletTest {
 protected:
  // Members are built in declaration order, so presenter_ and tray_ exist before applet_ takes
  // them into its AppletServices; the tray's launcher records the command word it gets (argv[1])
  // in started_ and reports success, and its autostart file lives under the scratch directory.
  AppletEntryTest()
      : presenter_(loop_, messages_),
        tray_(helpers_, [this](const std::vector<std::string>& argv) { started_.push_back(argv.at(1)); return true; },
              "koralsta", scratch_.path() / "autostart"),
        applet_(AppletServices{helpers_, device_, presenter_, tray_, resources_}) {}
  ScriptedPresenter presenter_;
  std::vector<std::string> started_;
  TrayControl tray_;
  Applet applet_;
};

TEST_F(AppletEntryTest, ConfigureWithAnActionOutsideOneToThreeFailsAndShowsNothing) {
  // Both sides of the accepted range 1 to 3 are tried, and each returns 0 with the failed status.
  for (const int action : {0, 4}) {
    const char* status = nullptr;
    ConfigureRequest r{"", "", ""};
    EXPECT_EQ(applet_.configure(action, &r, &status), 0);
    EXPECT_STREQ(status, STATUS_FAILED);
  }
  // The action is rejected before any device search, sheet or message.
  EXPECT_EQ(presenter_.runs, 0);
  EXPECT_EQ(device_.finds, 0);
  EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(AppletEntryTest, RemoveStopsTheTrayWithoutSearching) {
  // Command words match regardless of case here and in the tests below ("remove", "INSTALL",
  // "Install", "about", "Wep").
  ConfigureRequest r{"", "", "remove"};
  const char* status = nullptr;
  // The Run value is seeded so the test can see the remove delete it.
  helpers_.write_text(HKLM, kRunKey, kTrayRunValue, kTrayRunValue);
  EXPECT_EQ(applet_.configure(3, &r, &status), 1);
  EXPECT_STREQ(status, STATUS_SUCCESSFUL);
  // A remove only stops the tray; it neither searches for the adapter nor opens a sheet.
  EXPECT_EQ(started_, std::vector<std::string>{"STOP"});
  EXPECT_FALSE(registry_.read(HKLM, kRunKey, kTrayRunValue));
  EXPECT_EQ(device_.finds, 0);
  EXPECT_EQ(presenter_.runs, 0);
}

TEST_F(AppletEntryTest, InstallStartsTheTrayAndASilentInstallShowsNoSheet) {
  // With SilentInstall set to 1 the install skips the sheet, but it still searches for the adapter
  // and finds it.
  helpers_.write_dword(HKLM, parameters_, "SilentInstall", 1);
  ConfigureRequest r{"", "", "INSTALL"};
  const char* status = nullptr;
  EXPECT_EQ(applet_.configure(3, &r, &status), 1);
  EXPECT_STREQ(status, STATUS_SUCCESSFUL);
  EXPECT_EQ(started_, std::vector<std::string>{"START"});
  // The install registers the tray under the Run key and writes the tray's autostart file.
  EXPECT_EQ(registry_.read(HKLM, kRunKey, kTrayRunValue)->as_text(), "KORALSTA.EXE");
  EXPECT_TRUE(std::filesystem::exists(tray_.autostart_file()));
  EXPECT_TRUE(applet_.adapter_found());
  EXPECT_EQ(presenter_.runs, 0);
}

TEST_F(AppletEntryTest, ACancelledInstallStopsTheTrayAgain) {
  // A cancelled sheet still makes configure return 1, but with the user-cancel status, and the
  // install undoes itself: the tray is stopped and the autostart file is removed.
  presenter_.result = SheetResult::kCancel;
  ConfigureRequest r{"", "", "Install"};
  const char* status = nullptr;
  EXPECT_EQ(applet_.configure(3, &r, &status), 1);
  EXPECT_STREQ(status, STATUS_USERCANCEL);
  EXPECT_EQ(started_, (std::vector<std::string>{"START", "STOP"}));
  EXPECT_FALSE(std::filesystem::exists(tray_.autostart_file()));
}

TEST_F(AppletEntryTest, TheCommandWordChoosesTheStartPageForActionThreeOnly) {
  // Only action 3 reads the word; unknown words, and any word given with action 2, open on the
  // configuration page.
  const std::vector<std::tuple<int, const char*, PageId>> cases = {
      {3, "about", PageId::kAbout},  {3, "STATUS", PageId::kLinkStatus},       {3, "Wep", PageId::kWep},
      {3, "CONFIGURE", PageId::kConfiguration}, {3, "OTHER", PageId::kConfiguration}, {2, "ABOUT", PageId::kConfiguration},
  };
  for (const auto& [action, word, page] : cases) {
    ConfigureRequest r{"", "", word};
    const char* status = nullptr;
    applet_.configure(action, &r, &status);
    EXPECT_EQ(presenter_.start_page, page) << word;
    // A sheet opened through configure never counts as opened from the Control Panel; only the
    // double-click path sets that.
    EXPECT_FALSE(applet_.from_control_panel());
  }
}

// Not found and not reachable are failures, for Configure and for a
// double-click alike; the message says which.
TEST_F(AppletEntryTest, NoAdapterOfOursShowsItsMessageAndFails) {
  // With the adapter present, a request whose first field is "USB" still fails and shows message
  // 16402, and configure returns 1 even though the status is failed.
  ConfigureRequest r{"USB", "", ""};
  const char* status = nullptr;
  EXPECT_EQ(applet_.configure(1, &r, &status), 1);
  EXPECT_STREQ(status, STATUS_FAILED);
  EXPECT_EQ(messages_.texts(), std::vector<std::string>{text(16402)});
  // Once no adapter is present the message becomes 16399, both for configure with a null request
  // and for a Control Panel double-click.
  device_.present = false;
  status = nullptr;
  applet_.configure(1, nullptr, &status);
  EXPECT_STREQ(status, STATUS_FAILED);
  EXPECT_EQ(messages_.texts().back(), text(16399));
  // cpl_applet reports the failed double-click by returning nonzero.
  EXPECT_NE(applet_.cpl_applet(CPL_DBLCLK, 0, 0), 0) << "a double-click that shows no sheet fails";
  EXPECT_EQ(messages_.texts().back(), text(16399));
  EXPECT_EQ(presenter_.runs, 0);

  // An install that found nothing failed: the tray goes again.
  ConfigureRequest install{"", "", "INSTALL"};
  // The device is still absent, so this install finds nothing: it starts the tray, fails, and
  // stops the tray again.
  EXPECT_EQ(applet_.configure(3, &install, &status), 1);
  EXPECT_STREQ(status, STATUS_FAILED);
  EXPECT_EQ(started_, (std::vector<std::string>{"START", "STOP"}));
}

TEST_F(AppletEntryTest, ASecondDoubleClickBringsTheOpenSheetForwardInsteadOfOpeningAnother) {
  int forward = 0;
  // The hook runs once, inside the first sheet: it listens for events reported with page -1,
  // clears itself so it cannot run again, and double-clicks a second time.
  presenter_.during_run = [&](ConfigSheet& sheet) {
    sheet.add_listener([&](int page, const PageEvent& e) {
      forward += page == -1 && e.kind == PageEvent::Kind::kBroughtToFront;
    });
    presenter_.during_run = nullptr;
    applet_.cpl_applet(CPL_DBLCLK, 0, 0);  // the second double-click, while the first sheet runs
    // The loop gets a turn so that the bring-forward reaches the running sheet before that sheet
    // ends.
    loop_.run_for(std::chrono::milliseconds(1));
  };
  // The outer double-click succeeds with 0, and the presenter ran only once, so the nested
  // double-click opened no sheet.
  EXPECT_EQ(applet_.cpl_applet(CPL_DBLCLK, 0, 0), 0);
  EXPECT_EQ(presenter_.runs, 1);
  EXPECT_EQ(forward, 1);
  EXPECT_TRUE(applet_.from_control_panel());
  applet_.cpl_applet(CPL_DBLCLK, 0, 0);
  EXPECT_EQ(presenter_.runs, 2) << "the mutex went with the first sheet";
}

TEST_F(AppletEntryTest, TheControlPanelMessages) {
  // CPL_INIT answers 1 and sets the help file name.
  EXPECT_EQ(applet_.cpl_applet(CPL_INIT, 0, 0), 1);
  EXPECT_EQ(applet_.help_file(), "KORALCFG.hlp");
  EXPECT_EQ(applet_.cpl_applet(CPL_GETCOUNT, 0, 0), 1);
  CplInfo info{};
  // The pointer to the info struct travels in the last argument as an integer.
  EXPECT_EQ(applet_.cpl_applet(CPL_INQUIRE, 0, reinterpret_cast<std::intptr_t>(&info)), 0);
  EXPECT_EQ(info.icon, 128);
  EXPECT_EQ(info.name, 16389);
  EXPECT_EQ(info.info, 16392);
  NewCplInfo fresh{};
  EXPECT_EQ(applet_.cpl_applet(CPL_NEWINQUIRE, 0, reinterpret_cast<std::intptr_t>(&fresh)), 0);
  // The size is expected to be 244, and the name is cut to its first 31 characters.
  EXPECT_EQ(fresh.size, 244u);
  EXPECT_EQ(fresh.data, 128u);
  EXPECT_STREQ(fresh.name, text(16389).substr(0, 31).c_str());
  EXPECT_STREQ(fresh.help_file, "");
  // Every message after CPL_SELECT, including the unknown 77, answers 0, and none of them opens
  // the sheet.
  EXPECT_EQ(applet_.cpl_applet(CPL_SELECT, 0, 0), 1);
  for (const std::uint32_t m : {std::uint32_t{CPL_STOP}, std::uint32_t{CPL_EXIT}, std::uint32_t{CPL_STARTWPARMS},
                                std::uint32_t{CPL_SETUP}, std::uint32_t{77}})
    EXPECT_EQ(applet_.cpl_applet(m, 0, 0), 0) << m;
  EXPECT_EQ(presenter_.runs, 0);
}

TEST_F(AppletEntryTest, OkAppliesTheConfigurationAndWepPagesCancelNothing) {
  // The hook changes the SSID in the sheet's configuration; with Cancel none of it reaches the
  // registry.
  presenter_.during_run = [](ConfigSheet& sheet) { sheet.config().set_ssid("from-sheet"); };
  presenter_.result = SheetResult::kCancel;
  applet_.cpl_applet(CPL_DBLCLK, 0, 0);
  EXPECT_EQ(read_text(parameters_, "SSID"), "");
  presenter_.result = SheetResult::kOk;
  applet_.cpl_applet(CPL_DBLCLK, 0, 0);
  EXPECT_EQ(read_text(parameters_, "SSID"), "from-sheet");
  // WepReq reads 0 and not the -1 that read_number gives for a missing value, so OK also stored
  // the WEP page's mode even though that page was never touched.
  EXPECT_EQ(read_number(parameters_, "WepReq"), 0);
}

class SheetTest : public AppletTest {};

TEST_F(SheetTest, PagesInOrderWithThePcCardPageOnlyWhereOffered) {
  // This fixture's context offers the PC Card page, so all five pages are built.
  auto sheet = ConfigSheet::create(context(), 0, "");
  ASSERT_TRUE(sheet);
  std::vector<PageId> ids;
  for (auto* p : sheet->pages()) ids.push_back(p->id());
  EXPECT_EQ(ids, (std::vector<PageId>{PageId::kConfiguration, PageId::kWep, PageId::kLinkStatus, PageId::kAbout,
                                       PageId::kPcCard}));
  EXPECT_EQ(sheet->caption(), text(16392));
  sheet->show_page(0);
  // The title puts the current profile name, here Default, in front of the caption from text
  // 16392.
  EXPECT_EQ(sheet->title(), "Default - " + text(16392));
  sheet->show_page(2);
  // The link is active only while the link status page is shown; moving on to the About page stops
  // it.
  EXPECT_TRUE(sheet->link().active());
  sheet->show_page(3);
  EXPECT_FALSE(sheet->link().active());
  AboutBox box;
  // kAboutCommand fills the about box with a caption and four lines; other system commands such as
  // 0xF060 are not handled and return false.
  EXPECT_TRUE(sheet->system_command(kAboutCommand, box));
  EXPECT_EQ(box.caption, "About Quillon Wireless Settings");
  EXPECT_EQ(box.lines.size(), 4u);
  EXPECT_FALSE(sheet->system_command(0xF060, box));

  struct Case {
    platform::WindowsFamily family;
    const char* description;
    bool offered;
  };
  // The same PC Card description is offered on NT4 but not on Win9x; on Windows 2000/XP the
  // description text decides, and the last four rows pin that rule case by case.
  for (const Case c : {Case{platform::WindowsFamily::Nt4, "Corvane Quillon Wireless LAN PC Card", true},
                       Case{platform::WindowsFamily::Win9x, "Corvane Quillon Wireless LAN PC Card", false},
                       Case{platform::WindowsFamily::Win2000Xp, "Corvane Quillon Wireless LAN PCI Adapter", false},
                       Case{platform::WindowsFamily::Win2000Xp, " PCI Quillon", true},
                       Case{platform::WindowsFamily::Win2000Xp, " PCI Quillon PCI card", false},
                       Case{platform::WindowsFamily::Win2000Xp, "Quillon PCIe", true}})
    EXPECT_EQ(PcCardPage::offered(c.family, c.description), c.offered) << c.description;
}

TEST_F(SheetTest, PcCardValuesAreBroughtIntoRangeAndDefaultsAvoidWhatOthersUse) {
  struct Case {
    long base;
    long irq;
    const char* shown_base;
    const char* shown_irq;
  };
  // The rows show the stored base rounded down to a multiple of 0x40 and raised to at least 0x200
  // (0x2F0 gives 2C0, 0x1F0 gives 200, 0xFFFF gives FFC0), and the interrupt kept within 3 to 15
  // (2 gives 3, 16 gives 15).
  for (const Case c : {Case{0x2F0, 2, "2C0", "3"}, Case{0x1F0, 16, "200", "15"}, Case{0xFFFF, 10, "FFC0", "10"}}) {
    helpers_.write_hex_number(HKLM, parameters_, "IoBaseAddress", c.base);
    helpers_.write_number(HKLM, parameters_, "InterruptNumber", c.irq);
    PcCardPage page(context());
    EXPECT_EQ(page.io_base_text(), c.shown_base);
    EXPECT_EQ(page.interrupt_text(), c.shown_irq);
  }
  // With both values gone, the page has to pick defaults from what the resource map shows in use.
  helpers_.registry().delete_value(HKLM, parameters_, "IoBaseAddress");
  helpers_.registry().delete_value(HKLM, parameters_, "InterruptNumber");
  // Another driver holds 0x200-0x23F and interrupts 15 and 14.
  std::vector<std::uint8_t> list = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 3, 0, 0, 0};
  // Appends one 16-byte partial descriptor, with its type in byte 0 and three 32-bit values at
  // bytes 4, 8 and 12.
  auto partial = [&](std::uint8_t type, std::uint32_t a, std::uint32_t b, std::uint32_t len) {
    std::vector<std::uint8_t> d(16, 0);
    d[0] = type;
    put_u32(std::span(d).subspan(4, 4), a);
    put_u32(std::span(d).subspan(8, 4), b);
    put_u32(std::span(d).subspan(12, 4), len);
    list.insert(list.end(), d.begin(), d.end());
  };
  partial(1, 0x200, 0, 0x40);
  partial(2, 15, 15, 0);
  partial(2, 14, 14, 0);
  registry_.write(HKLM, "HARDWARE\\RESOURCEMAP\\OtherDrivers\\serial", "\\Device\\Serial0.Raw",
                  platform::RegValue::binary(list, platform::REG_RESOURCE_LIST));
  registry_.write(HKLM, "HARDWARE\\RESOURCEMAP\\OtherDrivers\\KORAL", "\\Device\\Koral.Raw",
                  platform::RegValue::binary({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                              0x40, 2, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0},
                                             platform::REG_RESOURCE_LIST));
  PcCardPage page(context());
  // 0x240 is the first multiple of 0x40 after the other driver's 0x200-0x23F, and 13 is the
  // highest interrupt left once 15 and 14 are taken.
  EXPECT_EQ(page.io_base_text(), "240");
  EXPECT_EQ(page.interrupt_text(), "13");
  // Five digits and a character that is not hex are both refused, while lower-case hex is
  // accepted.
  EXPECT_FALSE(page.set_io_base_text("12345"));
  EXPECT_FALSE(page.set_io_base_text("3g0"));
  ASSERT_TRUE(page.set_io_base_text("2f0"));
  ASSERT_TRUE(page.set_interrupt_text("11"));
  // apply stores the base after the same rounding as loading, so 0x2F0 comes back as 0x2C0.
  ASSERT_TRUE(page.apply());
  long base = 0;
  helpers_.read_hex_number(HKLM, parameters_, "IoBaseAddress", base);
  EXPECT_EQ(base, 0x2C0);
  EXPECT_EQ(read_number(parameters_, "InterruptNumber"), 11);
}

TEST(ResourceMap, MalformedListsAreCutWhereTheyStopMakingSense) {
  ResourceMap map;
  // Two bytes are too few for a list, and a count of 1000 descriptors with no bytes behind them is
  // refused; neither list adds any port.
  EXPECT_FALSE(map.add_resource_list(std::vector<std::uint8_t>{1, 0}));
  // One full descriptor claiming 1000 partial descriptors with bytes for none.
  EXPECT_FALSE(map.add_resource_list(
      std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xE8, 3, 0, 0}));
  EXPECT_TRUE(map.ports.empty());
}

}  // namespace
}  // namespace applet::testing
