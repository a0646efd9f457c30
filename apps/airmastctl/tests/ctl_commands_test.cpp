// airmastctl's macfilter, firmware and watch commands against an emulated
// device on loopback UDP, on the virtual clock: what each says, its exit
// status, and what the device holds afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/airmastctl/ctl_session.h"
#include "apps/airmastctl/config_fields.h"
#include "apps/common/tests/refusal.h"
#include "platform/testing/loopback_net.h"
#include "platform/testing/scratch_dir.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/device_record.h"
#include "sim/ap/device_text.h"
#include "sim/ap/firmware_file.h"

namespace {

std::optional<std::string> no_terminal(const char*) { return std::nullopt; }
std::optional<bool> no_answer(const char*) { return std::nullopt; }

// Splits on whitespace only; a word that contains spaces, such as "Beacon Period=abc", goes
// through the vector overload.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Each command runs as the program does, on a loop of its own (a command
// ends its loop); the device is started afresh for each with the record it
// kept, as apsim --state does.
struct Ctl {
  // A /24 of our own, which no concurrent run shares.
  explicit Ctl(const std::string& items) : net(claim.prefix()) {
    ::setenv("AIRMAST_HOME", home.path().c_str(), 1);
    ::unsetenv("AIRMAST_PASSWORD");
    // The device sits at host .2 of the claimed /24, with the password "password", followed by the
    // test's own items.
    std::string error;
    auto parsed = sim::parse_device(net + "2 password=password " + items, &error);
    EXPECT_TRUE(parsed) << error;
    // `setup` carries the device's record from one run to the next.
    if (parsed) setup = *parsed;
  }
  ~Ctl() { ::unsetenv("AIRMAST_HOME"); }

  int run(const std::string& line) { return run(words(line)); }
  int run(std::vector<std::string> args) {
    // The password and own address (.1) are appended after the command words; the command line
    // takes options after the command.
    for (std::string extra : {"--password", "password", "--own-address"}) args.push_back(extra);
    args.push_back(net + "1");
    airmastctl::Options options;
    // refusal returns the parser's error text for a refused command line; every line in these
    // tests must parse.
    const auto refused = koral_cli::refusal(*airmastctl::command_line(options), args);
    EXPECT_FALSE(refused) << *refused;
    if (refused) return -1;
    // Each run gets a fresh loop and emulator, and the device is rebuilt from `setup`, which holds
    // the record left by the previous run.
    platform::VirtualLoop loop;
    sim::ApEmulator emulator(loop);
    std::string error;
    sim::ApDevice* device = emulator.add_device(setup, &error);
    EXPECT_NE(device, nullptr) << error;
    if (!device) return -1;
    std::ostringstream o, e;
    const int status = airmastctl::run_command(options, loop, {o, e, no_terminal, no_answer});
    out = o.str();
    err = e.str();
    // The device's record after the run becomes the next start; the count of firmware writes
    // accumulates across runs.
    setup.record = device->record();
    firmware_writes += device->firmware_writes();
    return status;
  }
  // Searches standard output and standard error together.
  bool says(const std::string& text) const { return (out + err).find(text) != std::string::npos; }
  // The version is read from the kept record; 0x0301 is printed as "firmware 3.1".
  std::uint16_t version() const { return sim::read_identity(*setup.record).firmware_version; }

  // `claim` is declared before `net` because `net` is initialised from its prefix.
  koral_testing::LoopbackNet claim;
  std::string net;
  // Becomes AIRMAST_HOME for the command, and holds the test's files and the watch report.
  koral_testing::ScratchDir home;
  sim::DeviceSetup setup;
  int firmware_writes = 0;
  std::string out, err;
};

TEST(CtlCommands, FirmwareSendsTheFileWithProgressLinesAndTheDeviceComesBackWithItsVersion) {
  Ctl c("ssid=lobby");
  const std::string file = (c.home / "fw.elf").string();
  ASSERT_TRUE(sim::write_firmware_elf(file, 0x0301, 20000));
  EXPECT_EQ(c.run("firmware " + c.net + "2 " + file), 0) << c.out << c.err;
  EXPECT_TRUE(c.says("Firmware upgrade completed"));
  EXPECT_TRUE(c.says("firmware written"));
  // Plain lines (no terminal): one at every tenth, the last with all blocks.
  EXPECT_TRUE(c.says("42/42 blocks  19/19 KiB")) << c.err;
  // Exactly one write reached the device.
  EXPECT_EQ(c.firmware_writes, 1);
  EXPECT_EQ(c.version(), 0x0301);
  EXPECT_EQ(c.run("connect " + c.net + "2"), 0) << c.out << c.err;
  EXPECT_TRUE(c.says("firmware 3.1"));

  // The same version again, a file that is not ELF: refused, nothing sent.
  EXPECT_EQ(c.run("firmware " + c.net + "2 " + file), 1);
  // A file with the installed version is refused with exit status 1.
  EXPECT_TRUE(c.says("Firmware upgrade fail: Local firmware file version is same. (3.1)")) << c.out;
  std::ofstream(c.home / "text.elf") << "not a firmware file";
  EXPECT_EQ(c.run("firmware " + c.net + "2 " + (c.home / "text.elf").string()), 1);
  EXPECT_TRUE(c.says("ELF header format error"));
  // Still one write: neither refusal sent firmware.
  EXPECT_EQ(c.firmware_writes, 1);
}

TEST(CtlCommands, MacfilterImportsAppliesListsAndRefusesABadEntry) {
  Ctl c("ssid=lobby");
  const std::string file = (c.home / "DeniedAddr.mac").string();
  std::ofstream(file, std::ios::binary) << "00:60:B3:00:00:01\r\n00:60:b3:00:00:02\r\n";
  EXPECT_EQ(c.run("macfilter " + c.net + "2 import deny " + file), 0) << c.out << c.err;
  EXPECT_TRUE(c.says("Succeed Apply Changes"));
  EXPECT_EQ(c.run("macfilter " + c.net + "2 add allow-range 00:60:B3:00:00:00~00:60:B3:FF:FF:FF"), 0);
  EXPECT_EQ(c.run("macfilter " + c.net + "2 del deny 00:60:B3:00:00:01"), 0);
  EXPECT_EQ(c.run("macfilter " + c.net + "2 list"), 0);
  // A list is printed as its label, on or off, the count against its limit, then one entry per
  // indented line.
  EXPECT_TRUE(c.says("Exclude MAC address (on, 1 of 20)\n  00:60:B3:00:00:02\n")) << c.out;
  EXPECT_TRUE(c.says("Include MAC address range (on, 1 of 3)\n  00:60:B3:00:00:00~00:60:B3:FF:FF:FF\n")) << c.out;

  // Saved so the checks below can show that the refused commands left the device unchanged.
  const auto applied = c.setup.record;
  // A malformed entry or a delete of a missing entry exits with 2, before anything is sent.
  EXPECT_EQ(c.run("macfilter " + c.net + "2 add allow 00:60"), 2);
  EXPECT_TRUE(c.says("Invalid MAC Address length (length = 2)"));
  EXPECT_EQ(c.run("macfilter " + c.net + "2 del allow 00:60:B3:00:00:09"), 2);
  EXPECT_TRUE(c.says("is not in the list"));
  EXPECT_EQ(c.run("macfilter " + c.net + "2 export deny " + (c.home / "out.mac").string()), 0);
  std::ifstream kept(c.home / "out.mac", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "00:60:B3:00:00:02\r\n");
  // The page's text keeps its bare cause code; the shell adds its words.
  const std::string nowhere = (c.home / "no" / "out.mac").string();
  // Failing to write the export file exits with 1; the message ends with errno 2 and its text.
  EXPECT_EQ(c.run("macfilter " + c.net + "2 export deny " + nowhere), 1);
  EXPECT_TRUE(c.says("MAC Address List: MAC Address List file creation is failed. (" + nowhere +
                     ") : 2 (No such file or directory)\n"))
      << c.out;
  EXPECT_EQ(c.setup.record, applied);  // the refusals sent nothing
}

TEST(CtlCommands, OptionTextsTheDeviceRefusesAreAFailedApply) {
  Ctl c("ssid=lobby");
  ASSERT_EQ(c.run("connect " + c.net + "2"), 0) << c.out << c.err;
  const auto before = c.setup.record;
  // The shell passes these option texts, but the device refuses them, so the run exits with 1 and
  // reports "Failed Apply Changes", and the record stays as it was.
  for (const char* change : {"Beacon Period=abc", "DTIM Period=-5", "Basic Rate 1=3"}) {
    SCOPED_TRACE(change);
    EXPECT_EQ(c.run({"set", c.net + "2", change}), 1) << c.out << c.err;
    EXPECT_TRUE(c.says("Failed Apply Changes")) << c.out;
    EXPECT_FALSE(c.says("Succeed Apply Changes"));
    EXPECT_EQ(c.setup.record, before);
  }
  EXPECT_EQ(c.run({"set", c.net + "2", "Beacon Period=200", "Operational Rate 4=5.5"}), 0) << c.out << c.err;
  EXPECT_TRUE(c.says("Succeed Apply Changes"));
  // The new beacon period is kept in options[0] of the record.
  EXPECT_EQ(airmast::ApConfigRecord::parse(*c.setup.record)->options[0], "200");
}

TEST(CtlCommands, AMacFileWithBytesButNoEntryIsRefusedAndAnEmptyOneEmptiesTheList) {
  Ctl c("ssid=lobby");
  ASSERT_EQ(c.run("macfilter " + c.net + "2 add deny 00:60:B3:00:00:01"), 0) << c.out << c.err;
  const auto before = c.setup.record;
  const std::string broken = (c.home / "broken.mac").string();
  // A partial entry with no complete line is refused with exit status 2, and nothing is sent.
  std::ofstream(broken, std::ios::binary) << "00:60:B3:00";
  EXPECT_EQ(c.run("macfilter " + c.net + "2 import deny " + broken), 2) << c.out << c.err;
  EXPECT_TRUE(c.says("MAC Address List file holds no complete entry.")) << c.out;
  EXPECT_EQ(c.setup.record, before);

  const std::string empty = (c.home / "empty.mac").string();
  // A file with no bytes imports as an empty list, which also turns the list off.
  std::ofstream(empty, std::ios::binary).flush();
  EXPECT_EQ(c.run("macfilter " + c.net + "2 import deny " + empty), 0) << c.out << c.err;
  EXPECT_EQ(c.run("macfilter " + c.net + "2 list"), 0);
  EXPECT_TRUE(c.says("Exclude MAC address (off, 0 of 20)\n")) << c.out;
}

TEST(CtlCommands, AFileThatCannotBeReadIsRefusedBeforeAnyTraffic) {
  Ctl c("ssid=lobby");
  const std::string missing = (c.home / "nope.elf").string();
  // An unreadable firmware file exits with 2 before connecting; the missing "connected:" line
  // shows that no traffic took place.
  EXPECT_EQ(c.run("firmware " + c.net + "2 " + missing), 2);
  EXPECT_TRUE(c.says("airmastctl: Local firmware file cannot open. (" + missing + ") : 2 (No such file or directory)"))
      << c.err;
  EXPECT_FALSE(c.says("connected:"));
  // A folder given as the import file fails to open with errno 21.
  EXPECT_EQ(c.run("macfilter " + c.net + "2 import deny " + c.home.path().string()), 2);
  EXPECT_TRUE(c.says("MAC Address List file cannot open. (" + c.home.path().string() + ") : 21 (Is a directory)"))
      << c.err;
  EXPECT_FALSE(c.says("connected:"));
}

TEST(CtlCommands, SearchAndTheFilterListsAsJson) {
  using airmastctl::Json;
  Ctl c("ssid=lobby channel=11");
  // The output must match byte for byte.
  ASSERT_EQ(c.run("search --json"), 0) << c.out << c.err;
  // Byte for byte as scripts have read it: two spaces a level, the members
  // in the table's order.
  EXPECT_EQ(c.out, "[\n"
                   "  {\n"
                   "    \"IP Address\": \"" + c.net + "2\",\n"
                   "    \"SSID\": \"lobby\",\n"
                   "    \"Channel\": 11,\n"
                   "    \"MAC Address\": \"" + airmast::mac_bytes_to_text(sim::complete(c.setup).mac) + "\",\n"
                   "    \"Subnet Mask\": \"255.255.255.0\",\n"
                   "    \"Gateway\": \"" + c.net + "1\"\n"
                   "  }\n"
                   "]\n");

  ASSERT_EQ(c.run("macfilter " + c.net + "2 add deny 00:60:B3:00:00:01"), 0) << c.out << c.err;
  ASSERT_EQ(c.run("macfilter " + c.net + "2 list --json"), 0) << c.out << c.err;
  std::string error;
  const auto parsed = airmastctl::parse_json(c.out, error);
  ASSERT_TRUE(parsed) << error << "\n" << c.out;
  // Builds the expected JSON object for one list: its label, whether it is on, its limit and its
  // entries.
  const auto list = [](const char* label, bool on, int limit, std::vector<std::string> entries) {
    return Json{{"label", label}, {"enabled", on}, {"limit", limit}, {"entries", entries}};
  };
  // The keys are the command line's list names.
  const Json want_lists = Json{
      {"allow-range", list("Include MAC address range", false, 3, {})},
      {"allow", list("Include MAC address", false, 20, {})},
      {"deny-range", list("Exclude MAC address range", false, 3, {})},
      {"deny", list("Exclude MAC address", true, 20, {"00:60:B3:00:00:01"})}};
  EXPECT_EQ(*parsed, want_lists) << c.out;
}

TEST(CtlCommands, WatchPrintsAlarmEventsAndAppendsThemToTheReportFile) {
  Ctl c("ssid=porch flap=3");
  // `--events 2` ends the watch after two alarm events, here one detected and one clear.
  EXPECT_EQ(c.run("watch " + c.net + "2 --events 2 --timeout 60"), 0) << c.out << c.err;
  EXPECT_TRUE(c.says(" Ethernet cable alarm detected\n")) << c.out;
  EXPECT_TRUE(c.says(" Ethernet cable alarm clear\n")) << c.out;
  std::string report;
  // The report's file name is not fixed, so the first .rpt file found in the home folder is read.
  // Its lines end in CRLF, while printed lines end in LF.
  for (const auto& entry : std::filesystem::directory_iterator(c.home.path())) {
    if (entry.path().extension() == ".rpt") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  EXPECT_NE(report.find(" Ethernet cable alarm detected\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find(" Ethernet cable alarm clear\r\n"), std::string::npos) << report;
  // A watch without events ends at its time limit, not as a failure.
  EXPECT_EQ(c.run("watch " + c.net + "2 --timeout 2"), 0);
}

}  // namespace
