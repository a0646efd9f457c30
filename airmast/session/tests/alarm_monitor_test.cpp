// The alarm window: rows and status texts, the daily report files with their
// exact bytes, the lamps on the virtual clock, Clear and Exit.

#include "airmast/session/alarm_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "airmast/session/tests/fake_ports.h"
#include "airmast/session/tests/harness.h"
#include "platform/loop/loop.h"
#include "platform/ui/message_box.h"

namespace airmast::testing {
namespace {

using ::testing::ElementsAre;

// Keeps every lamp draw in order, as image and rectangle, so a test can compare one blink's draws
// as a list and clear it between ticks.
struct RecordingLamps final : LampCanvas {
  void draw_lamp(LampImage image, const Rect& where) override { drawn.emplace_back(image, where); }
  std::vector<std::pair<LampImage, Rect>> drawn;
};

// Reads the whole file in binary mode, so the CRLF line ends reach the comparison byte for byte.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The three lines a newly created daily report starts with, each ended by CRLF. Expected file
// contents below are this header followed by one CRLF-ended line per event.
const std::string kHeader =
    "------------------- ---------------------------------------\r\n"
    "        time                         contents\r\n"
    "------------------- ---------------------------------------\r\n";

// Each test gets its own scratch folder, a virtual loop and recording ports. The monitor reads
// `clock` through a lambda, so assigning `clock` moves the time stamped on every later event and
// the day that picks the report file.
struct AlarmFixture : ::testing::Test {

  // The directory string is joined to the file name as given, so it must end in a slash for the
  // expected paths. The clock lambda captures the fixture, so the monitor must not outlive it.
  AlarmMonitor make(std::string directory) {
    return AlarmMonitor({loop, boxes, lamps, children, std::move(directory), [this] { return clock; }});
  }
  std::string dir() const { return folder.string() + "/"; }

  koral_testing::ScratchDir scratch;
  std::filesystem::path folder = scratch.path();
  platform::VirtualLoop loop;
  platform::RecordingMessageBox boxes;
  RecordingLamps lamps;
  RecordingChildren children;
  // Two seconds before midnight, so the first test crosses a day boundary within three steps.
  LocalTime clock{2026, 12, 12, 23, 59, 58};
};

TEST_F(AlarmFixture, EventsOnBothSidesOfMidnightGoToTwoDailyFilesWithExactBytes) {
  // A file of the second day is already there from an earlier run: it is
  // appended to, header and all kept.
  const std::string earlier = kHeader + "2026/12/13 00:00:00 Wireless Link alarm clear\r\n";
  // The earlier run's file is written in binary so its CRLF bytes stay exact. The monitor must
  // append to it without writing a second header.
  std::ofstream(folder / "20261213.rpt", std::ios::binary) << earlier;
  {
    // The inner scope destroys this monitor before the second one is made, as a program exit and
    // restart would.
    auto monitor = make(dir());
    // Alarm 1 is logged as "Ethernet cable" and alarm 2 as "Wireless Link", per the expected bytes
    // below. These first two events land in 20261212.rpt.
    monitor.alarm_raised(1);
    clock = {2026, 12, 12, 23, 59, 59};
    monitor.alarm_raised(2);
    // One second past midnight the clear goes to 20261213.rpt, because the file is picked by each
    // event's own date and not by the day the monitor was made.
    clock = {2026, 12, 13, 0, 0, 1};
    monitor.alarm_cleared(1);
  }
  // The program starts again the same day: the first day's file grows.
  clock = {2026, 12, 12, 23, 59, 59};
  auto monitor = make(dir());
  monitor.alarm_cleared(2);

  EXPECT_EQ(file_bytes(folder / "20261212.rpt"), kHeader +
                                                     "2026/12/12 23:59:58 Ethernet cable alarm detected\r\n"
                                                     "2026/12/12 23:59:59 Wireless Link alarm detected\r\n"
                                                     "2026/12/12 23:59:59 Wireless Link alarm clear\r\n");
  EXPECT_EQ(file_bytes(folder / "20261213.rpt"), earlier + "2026/12/13 00:00:01 Ethernet cable alarm clear\r\n");
  // No message box appears, because both files were opened and written.
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AlarmFixture, RaiseAndClearMakeTwoRowsAndTheStatusShowsTheRaiseTimeUntilCleared) {
  auto monitor = make(dir());
  // -1 means the list is empty. Otherwise the value is the index of the newest row, as the 1 after
  // two events shows.
  EXPECT_EQ(monitor.last_row(), -1);
  clock = {2027, 1, 2, 3, 4, 5};
  monitor.alarm_raised(2);
  // A raised alarm's status is its raise time. An alarm that was never raised shows an empty
  // string.
  EXPECT_EQ(monitor.status_text(2), "2027/01/02 03:04:05");
  EXPECT_EQ(monitor.status_text(1), "");
  clock = {2027, 1, 2, 3, 4, 9};
  monitor.alarm_cleared(2);
  EXPECT_EQ(monitor.status_text(2), "");
  EXPECT_THAT(monitor.rows(), ElementsAre(AlarmMonitor::Row{"2027/01/02 03:04:05", "Wireless Link alarm detected"},
                                          AlarmMonitor::Row{"2027/01/02 03:04:09", "Wireless Link alarm clear"}));
  EXPECT_EQ(monitor.last_row(), 1);
  // The path is the directory followed by the date as yyyymmdd and ".rpt".
  EXPECT_EQ(monitor.report_path(clock), dir() + "20270102.rpt");

  // Clear empties the list only: the file stays as it was and the next
  // event is row 0 again.
  const std::string before = file_bytes(folder / "20270102.rpt");
  monitor.clear_list();
  EXPECT_EQ(monitor.last_row(), -1);
  EXPECT_EQ(file_bytes(folder / "20270102.rpt"), before);
  monitor.alarm_raised(1);
  EXPECT_EQ(monitor.last_row(), 0);
  EXPECT_EQ(monitor.rows()[0].contents, "Ethernet cable alarm detected");
  // The clock is still at 03:04:09, so the new line carries that time after the two earlier lines.
  EXPECT_EQ(file_bytes(folder / "20270102.rpt"), before + "2027/01/02 03:04:09 Ethernet cable alarm detected\r\n");
}

TEST_F(AlarmFixture, AReportFileThatCannotBeCreatedIsReportedAndTheEventStillShown) {
  // The subdirectory does not exist, and the check at the end shows the monitor does not create
  // it.
  auto monitor = make(dir() + "missing/");
  monitor.alarm_raised(1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  // The box names the full path and ends with the errno value. Here that value is ENOENT, because
  // the directory is missing.
  EXPECT_EQ(boxes.shown()[0].text,
            "Alarm report file creation is failed.\n(" + dir() + "missing/20261212.rpt) : " + std::to_string(ENOENT));
  EXPECT_EQ(boxes.shown()[0].caption, "Alarm report");
  EXPECT_EQ(boxes.shown()[0].icon, platform::MessageIcon::kStop);
  // The event still reaches the list and the status even though the report write failed.
  EXPECT_EQ(monitor.last_row(), 0);
  EXPECT_EQ(monitor.status_text(1), "2026/12/12 23:59:58");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(AlarmFixture, ANameTakenBySomethingThatIsNotAFileIsNeitherReplacedNorWrittenThrough) {
  // A directory takes the exact name the report file would have.
  std::filesystem::create_directories(folder / "20261212.rpt");
  auto monitor = make(dir());
  monitor.alarm_raised(2);
  ASSERT_EQ(boxes.shown().size(), 1u);
  // Only the text up to the errno is compared. The number that the platform gives for opening a
  // directory as a file is left unchecked.
  EXPECT_EQ(boxes.shown()[0].text.rfind("Alarm report file creation is failed.\n(" + dir() + "20261212.rpt) : ", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "20261212.rpt"));
}

TEST_F(AlarmFixture, LampsBlinkOnceASecondInTheColourOfTheirAlarm) {
  // These are the alarm bits the lamps read. The expectations below show that bit 0x0002 lights
  // the Wireless lamp.
  std::uint16_t state = 0x0002;
  auto monitor = make(dir());
  // The first lambda is polled for the alarm bits at each blink. The second, the busy-clearing
  // callback, plays no part here.
  monitor.attach([&] { return state; }, [] {});
  // Nothing is drawn before the first full second.
  loop.run_for(std::chrono::milliseconds(999));
  EXPECT_TRUE(lamps.drawn.empty());
  loop.run_for(std::chrono::milliseconds(1));
  // Phase 1 draws lit images, Ethernet first and then Wireless: Normal for a lamp whose bit is
  // clear, and Alarm for one whose bit is set.
  EXPECT_EQ(monitor.lamp_phase(), 1);
  EXPECT_THAT(lamps.drawn, ElementsAre(std::pair{LampImage::Normal, kEthernetLampRect},
                                       std::pair{LampImage::Alarm, kWirelessLampRect}));
  lamps.drawn.clear();
  state = 0x0001;
  loop.run_for(std::chrono::seconds(1));
  // Phase 0 draws both lamps Dark whatever the bits are, so a lamp in alarm alternates between
  // Alarm and Dark each second.
  EXPECT_EQ(monitor.lamp_phase(), 0);
  EXPECT_THAT(lamps.drawn, ElementsAre(std::pair{LampImage::Dark, kEthernetLampRect},
                                       std::pair{LampImage::Dark, kWirelessLampRect}));
  lamps.drawn.clear();
  // Back in phase 1, the state changed to 0x0001 shows: Ethernet is in alarm and Wireless is
  // normal.
  loop.run_for(std::chrono::seconds(1));
  EXPECT_THAT(lamps.drawn, ElementsAre(std::pair{LampImage::Alarm, kEthernetLampRect},
                                       std::pair{LampImage::Normal, kWirelessLampRect}));
}

TEST_F(AlarmFixture, ExitGivesTheMainWindowBackAndHidesTheWindow) {
  int busy_cleared = 0;
  auto monitor = make(dir());
  monitor.attach([] { return std::uint16_t{0}; }, [&] { ++busy_cleared; });
  // Exit calls the busy-clearing callback given to attach exactly once, and hides the Alarm child
  // dialog.
  monitor.exit();
  EXPECT_EQ(busy_cleared, 1);
  EXPECT_EQ(children.hidden.back(), ChildDialog::Alarm);
}

}  // namespace
}  // namespace airmast::testing

namespace airmast::testing {
namespace {

TEST(AlarmMonitorInSession, KeepAliveAlarmBitsReachTheReportAndTheEndOfTheSessionEmptiesOnlyTheList) {
  Harness h;
  RecordingLamps lamps;
  LocalTime clock{2026, 12, 13, 8, 0, 0};
  // The monitor runs on the harness's loop, boxes and children, and writes its reports into the
  // harness's settings folder.
  AlarmMonitor monitor({h.loop, h.boxes, lamps, h.children, h.folder.string() + "/", [&] { return clock; }});
  monitor.attach([&] { return h.dlg.alarm_state(); }, [&] { h.dlg.clear_busy(); });
  // The harness's recording alarm forwards every event to this monitor, so the dialog's keep-alive
  // handling drives the real window and its report file.
  h.alarm.forward = &monitor;
  h.log_in("192.168.1.5");

  // Keep-alive replies now carry bit 0x0002, which is logged as a Wireless Link alarm at 08:00:00.
  h.device.keepalive.alarm_bits = 0x0002;
  h.run(2.5);
  // The clear is stamped 08:00:30 once the next keep-alive replies drop the bit.
  clock.second = 30;
  h.device.keepalive.alarm_bits = 0x0000;
  h.run(2);
  EXPECT_THAT(monitor.rows(), ElementsAre(AlarmMonitor::Row{"2026/12/13 08:00:00", "Wireless Link alarm detected"},
                                          AlarmMonitor::Row{"2026/12/13 08:00:30", "Wireless Link alarm clear"}));
  const auto report = h.folder / "20261213.rpt";
  const std::string expected = kHeader +
                               "2026/12/13 08:00:00 Wireless Link alarm detected\r\n"
                               "2026/12/13 08:00:30 Wireless Link alarm clear\r\n";
  EXPECT_EQ(file_bytes(report), expected);

  // The indicator shows the window and holds the main window; Exit gives it back.
  EXPECT_TRUE(h.dlg.command(DlgCommand::ShowAlarms));
  EXPECT_TRUE(h.dlg.busy());
  monitor.exit();
  EXPECT_FALSE(h.dlg.busy());

  // Disconnecting ends the session, which empties the list through the forwarding alarm. The
  // report file keeps exactly the bytes it had.
  EXPECT_TRUE(h.dlg.command(DlgCommand::Disconnect));
  h.run(1);
  EXPECT_EQ(monitor.last_row(), -1);
  EXPECT_EQ(file_bytes(report), expected);
}

}  // namespace
}  // namespace airmast::testing
