// airmastctl's commands against emulated devices on loopback UDP, on the
// virtual clock: each command's exit status and what it says, and the flows
// that change a device and come back to it. The program as a shell runs it
// is airmastctl_shell_test.sh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "apps/airmastctl/ctl_session.h"
#include "apps/airmastctl/tests/ctl_run.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"
#include "platform/testing/scratch_dir.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/device_text.h"

namespace {

// Four devices as the shell test's apsim has them: three on the PC's /24,
// one set up for another network but plugged into ours.
struct Bench {
  Bench() {
    ::setenv("AIRMAST_HOME", home.path().c_str(), 1);
    ::unsetenv("AIRMAST_PASSWORD");
    ::unsetenv("AIRMAST_NEW_PASSWORD");
    add(net.host(2) + " type=ap ssid=lobby channel=6 password=password");
    add(net.host(3) + " type=master ssid=yard channel=11 password=password");
    add(other.host(9) + " type=ap ssid=stray channel=3 password=password segment=" + net.host(0));
    add(net.host(5) + " type=ap ssid=hall channel=1 password=password");
  }
  ~Bench() { ::unsetenv("AIRMAST_HOME"); }

  void add(const std::string& line) {
    std::string error;
    auto setup = sim::parse_device(line, &error);
    ASSERT_TRUE(setup) << error;
    ASSERT_NE(emulator.add_device(*setup, &error), nullptr) << error;
  }

  // Runs airmastctl with `args` (and the PC's address); the exit status,
  // with what it printed in `out` and `err`.
  int ctl(std::vector<std::string> args) {
    return airmastctl::testing::run_ctl(std::move(args), net.host(1), loop, out, err);
  }
  std::string said() const { return out + err; }

  koral_testing::ScratchDir home;
  koral_testing::LoopbackNet net;
  koral_testing::LoopbackNet other;
  platform::VirtualLoop loop;
  sim::ApEmulator emulator{loop};
  std::string out, err;
};

struct Case {
  int status;
  std::string text;
  // "N" in an argument stands for the PC's /24, "O" for the other one.
  std::vector<std::string> args;
};

std::string on(const Bench& b, std::string text) {
  for (std::size_t at = 0; (at = text.find("N.", at)) != std::string::npos; at += b.net.net().size()) {
    text.replace(at, 1, b.net.net());
  }
  for (std::size_t at = 0; (at = text.find("O.", at)) != std::string::npos; at += b.other.net().size()) {
    text.replace(at, 1, b.other.net());
  }
  return text;
}

class Command : public ::testing::TestWithParam<Case> {};

TEST_P(Command, EndsWithItsStatusAndSaysWhy) {
  Bench b;
  const Case& c = GetParam();
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(on(b, a));
  EXPECT_EQ(b.ctl(args), c.status) << b.said();
  EXPECT_NE(b.said().find(on(b, c.text)), std::string::npos) << b.said();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Command,
    ::testing::Values(
        Case{0, "connected: N.2 SSID \"lobby\"", {"connect", "N.2", "--password", "password"}},
        Case{0, "Airmast: Succeed Reset Access Point", {"reset", "N.2", "--password", "password", "--yes"}},
        Case{1, "Airmast: Invalid Password", {"connect", "N.3", "--password", "not-the-password"}},
        Case{1, "not confirmed", {"reset", "N.3", "--password", "password"}},
        Case{1, "the login dialog refused the password", {"connect", "N.3", "--password", "short"}},
        Case{2, "no password", {"connect", "N.3"}},
        // .3 is a bridge: its texts carry the bridge wording.
        Case{0, "Rarodu Diziziv: Succeed Change Password", {"passwd", "N.3", "--password", "password", "--new", "password2"}},
        Case{1, "Invalid NEW PASSWORD length", {"passwd", "N.3", "--password", "password", "--new", "short"}},
        Case{2, "give its new address with --ip", {"local", "O.9", "--password", "password"}},
        Case{0, "Default Channel        1", {"config", "N.5", "--password", "password"}},
        Case{0, "N.101", {"stations", "N.5", "--password", "password"}},
        Case{2, "Default Channel: 14 is not between 1 and 13", {"set", "N.5", "Default Channel=14", "--password", "password"}},
        Case{2, "unknown field 'Colour'", {"set", "N.5", "Colour=blue", "--password", "password"}},
        Case{2, "not an IPv4 address", {"reset", "10.0.0"}},
        Case{0, "Usage: airmastctl", {"--help"}}));

TEST(Airmastctl, SearchListsTheDevicesOfTheOwnSlash24) {
  Bench b;
  ASSERT_EQ(b.ctl({"search"}), 0) << b.said();
  for (const std::string listed : {"N.2 +lobby", "N.3 +yard", "N.5 +hall"}) {
    const std::string pattern = on(b, listed);
    const std::string address = pattern.substr(0, pattern.find(' '));
    const auto at = b.out.find("\n" + address + " ");
    ASSERT_NE(at, std::string::npos) << address << " not listed:\n" << b.out;
    const std::string row = b.out.substr(at + 1, b.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(row.find(pattern.substr(pattern.find('+') + 1)), std::string::npos) << row;
  }
  // The stray device answers searches of our /24, with its own address.
  EXPECT_NE(b.out.find(b.other.host(9)), std::string::npos) << b.out;
}

TEST(Airmastctl, ANewPasswordIsTheOneThatLogsInAfterwards) {
  Bench b;
  ASSERT_EQ(b.ctl({"passwd", b.net.host(3), "--password", "password", "--new", "password2"}), 0) << b.said();
  EXPECT_EQ(b.ctl({"connect", b.net.host(3), "--password", "password"}), 1) << b.said();
  EXPECT_EQ(b.ctl({"connect", b.net.host(3), "--password", "password2"}), 0) << b.said();
  EXPECT_NE(b.out.find("connected: " + b.net.host(3) + " SSID \"yard\""), std::string::npos) << b.said();
}

// A device set up for another network is given an address of ours first,
// then answers there, and that address is remembered first.
TEST(Airmastctl, LocalMovesAStrayDeviceIntoTheOwnNetwork) {
  Bench b;
  ASSERT_EQ(b.ctl({"local", b.other.host(9), "--password", "password", "--ip", b.net.host(40)}), 0) << b.said();
  EXPECT_NE(b.out.find("Airmast: succeed New Configuration Changes"), std::string::npos) << b.said();
  ASSERT_EQ(b.ctl({"connect", b.net.host(40), "--password", "password"}), 0) << b.said();
  EXPECT_NE(b.out.find("connected: " + b.net.host(40) + " SSID \"stray\""), std::string::npos) << b.said();
  std::ifstream ini(b.home / "airmast.INI");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("IP1=" + b.net.host(40)), std::string::npos) << text.str();
}

TEST(Airmastctl, AConfigurationSavedAsJsonAppliesBackUnchanged) {
  Bench b;
  ASSERT_EQ(b.ctl({"config", b.net.host(5), "--password", "password", "--json"}), 0) << b.said();
  const std::string saved = b.out;
  EXPECT_NE(saved.find("\"SSID\": \"hall\""), std::string::npos) << saved;
  const auto file = b.home / "saved.json";
  std::ofstream(file) << saved;
  ASSERT_EQ(b.ctl({"apply", b.net.host(5), file.string(), "--password", "password", "--wait-restart"}), 0) << b.said();
  EXPECT_NE(b.out.find("Airmast: Succeed Apply Changes"), std::string::npos) << b.said();
  ASSERT_EQ(b.ctl({"config", b.net.host(5), "--password", "password", "--json"}), 0) << b.said();
  EXPECT_EQ(b.out, saved);

  std::ofstream(file, std::ios::trunc) << "[1]";
  EXPECT_EQ(b.ctl({"apply", b.net.host(5), file.string(), "--password", "password"}), 2);
  EXPECT_NE(b.err.find("must be a JSON object"), std::string::npos) << b.said();
  // A broken file is named with the line and column where reading stopped.
  std::ofstream(file, std::ios::trunc) << "{\n  \"SSID\": \"hall\",\n  \"Default Channel\": 6,\n}\n";
  EXPECT_EQ(b.ctl({"apply", b.net.host(5), file.string(), "--password", "password"}), 2);
  EXPECT_NE(b.err.find(file.string() + ": not JSON: line 4, column 1: "), std::string::npos) << b.said();
}

TEST(Airmastctl, SetChangesFieldsAndFollowsTheDeviceToItsNewAddress) {
  Bench b;
  ASSERT_EQ(b.ctl({"set", b.net.host(5), "IP Address=" + b.net.host(50), "SSID=garden", "Default Channel=11",
                   "--password", "password", "--wait-restart"}),
            0)
      << b.said();
  EXPECT_NE(b.out.find("connected: " + b.net.host(50) + " SSID \"garden\""), std::string::npos) << b.said();
  ASSERT_EQ(b.ctl({"config", b.net.host(50), "--password", "password", "--json"}), 0) << b.said();
  EXPECT_NE(b.out.find("\"Default Channel\": 11"), std::string::npos) << b.out;
}

}  // namespace
