// airmastctl over many emulated devices at once, on the virtual clock: the
// backup, the restore and one change on every device, with devices that
// refuse the password or never answer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "airmast/wire/address_text.h"
#include "apps/airmastctl/config_fields.h"
#include "apps/airmastctl/ctl_session.h"
#include "apps/airmastctl/tests/ctl_run.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"
#include "platform/testing/scratch_dir.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/device_text.h"
#include "sim/ap/firmware_file.h"

namespace {

namespace fs = std::filesystem;

// `count` devices at .2, .3, ... of a /24 of their own, the PC at .1; each
// with an SSID and a channel of its own, so that no two records are alike;
// `more` adds items to the descriptions of some, by index.
struct Fleet {
  explicit Fleet(int count, std::map<int, std::string> more = {}) {
    ::setenv("AIRMAST_HOME", home.path().c_str(), 1);
    ::unsetenv("AIRMAST_PASSWORD");
    for (int i = 0; i < count; ++i) {
      std::string error;
      auto setup = sim::parse_device(net.host(2 + i) + " type=" + (i % 3 == 1 ? "master" : "ap") + " ssid=ap" +
                                         std::to_string(i) + " channel=" + std::to_string(1 + i % 11) + " " +
                                         more[i],
                                     &error);
      EXPECT_TRUE(setup) << error;
      EXPECT_NE(emulator.add_device(*setup, &error), nullptr) << error;
    }
  }
  ~Fleet() { ::unsetenv("AIRMAST_HOME"); }

  std::string hosts(int from, int to) const {
    std::string list;
    for (int i = from; i <= to; ++i) list += (list.empty() ? "" : ",") + net.host(i);
    return list;
  }
  int ctl(std::vector<std::string> args) {
    return airmastctl::testing::run_ctl(std::move(args), net.host(1), loop, out, err);
  }
  std::string said() const { return out + err; }
  // The files of a folder by name, with their bytes up to the station
  // list (its connection times move on).
  static std::map<std::string, std::string> files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      out[entry.path().filename().string()] = text.substr(0, text.find("\"Stations\""));
    }
    return out;
  }
  // The summary row of a device.
  std::string row(const std::string& host) const {
    const auto at = out.find("\n" + host + " ");
    return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  }

  koral_testing::ScratchDir home;
  koral_testing::LoopbackNet net;
  platform::VirtualLoop loop;
  sim::ApEmulator emulator{loop};
  std::string out, err;
};

// 250 devices backed up, changed, restored from their files and backed up
// again: the second backup equals the first byte for byte.
TEST(FleetBackup, TwoHundredFiftyDevicesComeBackAsTheyWereSaved) {
  constexpr int kDevices = 250;
  Fleet f(kDevices);
  const fs::path first = f.home / "first", second = f.home / "second";
  const std::string all = f.hosts(2, 1 + kDevices);
  ASSERT_EQ(f.ctl({"backup", all, "--dir", first.string(), "--password", "password"}), 0) << f.err;
  auto saved = Fleet::files(first);
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kDevices));
  std::ifstream in(first / saved.begin()->first);
  const std::string one(std::istreambuf_iterator<char>(in), {});
  std::string error;
  ASSERT_TRUE(airmastctl::parse_json(one, error)) << error << "\n" << one;
  EXPECT_NE(one.find("\"Stations\": ["), std::string::npos) << one;
  EXPECT_NE(f.row(f.net.host(3)).find("Master Bridge"), std::string::npos) << f.out;

  // All 250 sessions at once on the one socket: each heard its own device
  // alone, and says so by the MAC address its device reported.
  ASSERT_EQ(f.ctl({"set", all, "SSID=changed", "Default Channel=3", "--password", "password", "--parallel", "250",
                   "--json"}),
            0)
      << f.err;
  EXPECT_EQ(sim::read_identity(f.emulator.at(7).record()).ssid, "changed");
  const auto rows = airmastctl::parse_json(f.out, error);
  ASSERT_TRUE(rows && rows->size() == kDevices) << error << "\n" << f.out;
  for (int i = 0; i < kDevices; ++i) {
    const auto& row = (*rows)[static_cast<std::size_t>(i)];
    EXPECT_EQ(row["device"], f.net.host(2 + i));
    EXPECT_EQ(row["mac"],
              airmast::mac_bytes_to_text(sim::read_identity(f.emulator.at(static_cast<std::size_t>(i)).record()).mac));
  }

  // Without TARGETS the restore goes to the addresses the files name.
  ASSERT_EQ(f.ctl({"restore", first.string(), "--password", "password", "--wait-restart"}), 0) << f.err;
  ASSERT_EQ(f.ctl({"backup", all, "--dir", second.string(), "--password", "password"}), 0) << f.err;
  EXPECT_TRUE(Fleet::files(second) == saved);
}

// One change on every device: one device refuses the password, one never
// answers, one restarts as the new configuration arrives; they are named,
// the others changed.
TEST(FleetSet, RefusedSilentAndRestartingDevicesAreNamedAndTheOthersChanged) {
  Fleet f(7, {{2, "fault=noreply"}, {6, "fault=restart:53"}});
  const auto passwords = f.home / "passwords";
  std::ofstream(passwords) << "# by address\n" << f.net.host(5) << " not-the-password\n";
  const auto targets = f.home / "targets";
  {
    std::ofstream list(targets);
    list << "# the lobby\n\n";
    for (int i = 2; i <= 8; ++i) list << f.net.host(i) << "\n";
  }
  EXPECT_EQ(f.ctl({"set", "@" + targets.string(), "SSID=garden", "--password", "password", "--password-file",
                   passwords.string(), "--parallel", "2"}),
            1)
      << f.said();
  EXPECT_NE(f.row(f.net.host(4)).find("failed: no answer"), std::string::npos) << f.out;
  EXPECT_NE(f.row(f.net.host(5)).find("failed: password refused"), std::string::npos) << f.out;
  EXPECT_NE(f.row(f.net.host(8)).find("failed"), std::string::npos) << f.out;
  EXPECT_NE(f.err.find("3 of 7 failed: " + f.net.host(4) + " " + f.net.host(5) + " " + f.net.host(8)),
            std::string::npos)
      << f.err;
  for (int i : {0, 1, 4, 5}) {
    EXPECT_EQ(sim::read_identity(f.emulator.at(static_cast<std::size_t>(i)).record()).ssid, "garden") << i;
    EXPECT_NE(f.row(f.net.host(2 + i)).find(" ok"), std::string::npos) << f.out;
  }
  EXPECT_EQ(sim::read_identity(f.emulator.at(3).record()).ssid, "ap3");

  // The same as JSON.
  EXPECT_EQ(f.ctl({"set", f.hosts(2, 3), "SSID=yard", "--password", "password", "--json"}), 0) << f.said();
  std::string error;
  const auto rows = airmastctl::parse_json(f.out, error);
  ASSERT_TRUE(rows && rows->is_array()) << error << "\n" << f.out;
  ASSERT_EQ(rows->size(), 2u);
  // The members of a row in the table's order, one a line.
  EXPECT_NE(f.out.find("  {\n    \"device\": \"" + f.net.host(3) + "\",\n    \"mac\": \""), std::string::npos) << f.out;
  EXPECT_NE(f.out.find("\",\n    \"model\": \"Master Bridge\",\n    \"firmware\": \"2.4\",\n    \"result\": \"ok\",\n"
                       "    \"status\": 0,\n    \"seconds\": "),
            std::string::npos)
      << f.out;
}

// Firmware to five devices, two at a time; one restarts as its tenth block
// arrives. It is named, and the others come back holding the new version.
TEST(FleetFirmware, ADeviceRestartingMidTransferIsNamedAndTheOthersUpgraded) {
  Fleet f(5, {{3, "fault=restart:27:1:0:1:9"}});
  const auto file = f.home / "fw.elf";
  ASSERT_TRUE(sim::write_firmware_elf(file.string(), 0x0301, 20000));
  EXPECT_EQ(f.ctl({"firmware", f.hosts(2, 6), file.string(), "--password", "password", "--parallel", "2"}), 1)
      << f.said();
  EXPECT_NE(f.row(f.net.host(5)).find("failed: firmware upgrade failed"), std::string::npos) << f.out;
  EXPECT_NE(f.err.find("1 of 5 failed: " + f.net.host(5) + "\n"), std::string::npos) << f.err;
  EXPECT_EQ(f.emulator.at(3).restarts(), 1);
  EXPECT_EQ(f.emulator.at(3).firmware_writes(), 0);
  EXPECT_EQ(sim::read_identity(f.emulator.at(3).record()).firmware_version, 0x0204);
  for (int i : {0, 1, 2, 4}) {
    const auto& device = f.emulator.at(static_cast<std::size_t>(i));
    EXPECT_EQ(sim::read_identity(device.record()).firmware_version, 0x0301) << i;
    EXPECT_EQ(device.firmware_writes(), 1) << i;
    // The version the device reported once it was back.
    EXPECT_NE(f.row(f.net.host(2 + i)).find(" 3.1 "), std::string::npos) << f.out;
    EXPECT_NE(f.row(f.net.host(2 + i)).find(" ok"), std::string::npos) << f.out;
  }
}

// TARGETS naming the own network: the devices its search finds are the
// targets. Another network cannot be searched from here, and a network
// where nobody answers is a failure.
TEST(FleetSearch, TheDevicesTheSearchOfTheNetworkFindsAreTheTargets) {
  Fleet f(4);
  // Set up for another network but plugged into this one: it answers the
  // search, and is left out.
  koral_testing::LoopbackNet other;
  std::string error;
  const auto stray = sim::parse_device(other.host(9) + " ssid=stray segment=" + f.net.host(0), &error);
  ASSERT_TRUE(stray) << error;
  ASSERT_NE(f.emulator.add_device(*stray, &error), nullptr) << error;
  const std::string network = f.net.host(0) + "/24";
  const fs::path dir = f.home / "backup";
  EXPECT_EQ(f.ctl({"backup", network, "--dir", dir.string(), "--password", "password"}), 0) << f.said();
  EXPECT_EQ(Fleet::files(dir).size(), 4u);
  EXPECT_NE(f.err.find(other.host(9) + " answered the search but is outside " + network), std::string::npos)
      << f.err;
  for (int i = 2; i <= 5; ++i) EXPECT_NE(f.row(f.net.host(i)).find(" ok"), std::string::npos) << f.out;
  EXPECT_EQ(f.ctl({"set", network, "SSID=found", "--password", "password"}), 0) << f.said();
  EXPECT_EQ(sim::read_identity(f.emulator.at(3).record()).ssid, "found");

  EXPECT_EQ(f.ctl({"set", "10.250.250.0/24", "SSID=x", "--password", "password"}), 2);
  EXPECT_NE(f.err.find("the search reaches the PC's own network only (" + network + ")"), std::string::npos)
      << f.err;

  Fleet empty(0);
  EXPECT_EQ(empty.ctl({"set", empty.net.host(0) + "/24", "SSID=x", "--password", "password"}), 1) << empty.said();
  EXPECT_NE(empty.err.find("no device answered the search of " + empty.net.host(0) + "/24"), std::string::npos)
      << empty.err;
}

// Wrong usage is found before anything is sent.
TEST(FleetUsage, NothingIsSentForWrongUsage) {
  Fleet f(2);
  const auto bad = f.home / "bad";
  fs::create_directories(bad);
  std::ofstream(bad / "00-0A-FF-00-00-01.json") << "{\"Colour\": \"blue\"}";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"restore", bad.string(), "--password", "password"}, "unknown field 'Colour'"},
           {{"restore", (f.home / "none").string(), "--password", "password"}, "not a folder"},
           {{"set", f.hosts(2, 3), "Default Channel=14", "--password", "password"}, "not between 1 and 13"},
           {{"set", "@" + (f.home / "missing").string(), "SSID=x", "--password", "password"}, "cannot read"},
           {{"backup", f.hosts(2, 3) + ",10.0.0", "--dir", bad.string()}, "not an IPv4 address: 10.0.0"},
           {{"backup", f.hosts(2, 3), "--dir", bad.string()}, "no password"},
           {{"firmware", f.hosts(2, 3), (f.home / "none.elf").string(), "--password", "password"},
            "Local firmware file cannot open. (" + (f.home / "none.elf").string() + ") : 2"},
           {{"firmware", f.net.host(0) + "/16", "fw.elf", "--password", "password"}, "/24"},
       }) {
    EXPECT_EQ(f.ctl(c.args), 2) << c.args[0] << ": " << f.said();
    EXPECT_NE(f.err.find(c.says), std::string::npos) << f.said();
  }
  EXPECT_EQ(f.emulator.at(0).restarts(), 0);
  EXPECT_FALSE(f.emulator.at(0).logged_in());
}

}  // namespace
