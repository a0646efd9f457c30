#include "airmast/session/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "platform/testing/scratch_dir.h"

namespace airmast {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  static std::string addr(int i) { return "192.168.1." + std::to_string(i); }

  koral_testing::ScratchDir scratch_;
  // Not made yet: the settings make their folder when they first save.
  fs::path dir_ = scratch_ / "airmast";
};

TEST_F(SettingsTest, ElevenAddressesKeepTheNewestTen) {
  AirmastSettings s(dir_);
  for (int i = 1; i <= 11; ++i) ASSERT_TRUE(s.remember_from_connect_dialog(addr(i)));
  EXPECT_EQ(s.address_count(), 10);
  const auto list = s.remembered_addresses();
  ASSERT_EQ(list.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(list[k], addr(11 - k)) << "entry " << k + 1;
  EXPECT_EQ(s.current_address(), addr(11));
}

// Sessions side by side share the file, but the device each connects to
// and the operation each waits to run stay its own; the file keeps the last
// written, as one session alone leaves it.
TEST_F(SettingsTest, SessionsSharingTheFileKeepTheirOwnAddressAndOperation) {
  AirmastSettings a(dir_), b(dir_);
  a.remember_from_connect_dialog("10.0.0.2");
  a.set_pending_operation(PendingOperation::ApplyConfig);
  b.remember_from_connect_dialog("10.0.0.3");
  b.set_pending_operation(PendingOperation::ReadConfig);
  EXPECT_EQ(a.current_address(), "10.0.0.2");
  EXPECT_EQ(a.pending_operation(), PendingOperation::ApplyConfig);
  EXPECT_EQ(b.current_address(), "10.0.0.3");
  a.set_current_address("10.0.0.9");
  EXPECT_EQ(b.current_address(), "10.0.0.3");
  const AirmastSettings later(dir_);
  EXPECT_EQ(later.current_address(), "10.0.0.9");
  EXPECT_EQ(later.pending_operation(), PendingOperation::ReadConfig);
  EXPECT_EQ(later.remembered_addresses(), (std::vector<std::string>{"10.0.0.3", "10.0.0.2"}));
}

TEST_F(SettingsTest, ConnectDialogDoesNotRepeatAKnownAddress) {
  AirmastSettings s(dir_);
  s.remember_from_connect_dialog("10.0.0.1");
  s.remember_from_connect_dialog("10.0.0.2");
  s.remember_from_connect_dialog("10.0.0.1");
  EXPECT_EQ(s.remembered_addresses(), (std::vector<std::string>{"10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(s.current_address(), "10.0.0.1");
}

TEST_F(SettingsTest, LocalConnectionOnlyLooksAtTheFirstNineEntries) {
  AirmastSettings s(dir_);
  for (int i = 1; i <= 10; ++i) s.remember_from_connect_dialog(addr(i));
  // addr(1) is entry 10 now, out of the local connection's sight.
  s.remember_from_local_conn(addr(2));
  EXPECT_EQ(s.remembered_addresses().front(), addr(10));
  s.remember_from_local_conn(addr(1));
  const auto list = s.remembered_addresses();
  EXPECT_EQ(list.front(), addr(1));
  EXPECT_EQ(list.back(), addr(2));
  EXPECT_EQ(s.current_address(), addr(1));
}

TEST_F(SettingsTest, StartupAddressIsListedEvenWhenKnown) {
  AirmastSettings s(dir_);
  s.remember_from_connect_dialog("10.1.1.1");
  s.remember_at_startup("10.1.1.1");
  EXPECT_EQ(s.remembered_addresses(), (std::vector<std::string>{"10.1.1.1", "10.1.1.1"}));
}

TEST_F(SettingsTest, HandEditedCountAboveTenIsUsedAsItStands) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "airmast.INI") << "[COMMUNICATION]\nIPCNT=12\nIP11=a\nIP12=b\n";
  AirmastSettings s(dir_);
  s.remember_from_connect_dialog("c");
  EXPECT_EQ(s.address_count(), 12);
  const auto list = s.remembered_addresses();
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0], "c");
  EXPECT_EQ(list[11], "a");  // entry 12 moved to 13, 11 to 12
}

TEST_F(SettingsTest, AbsurdCountDoesNotWalkMillionsOfEntries) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "airmast.INI") << "[COMMUNICATION]\nIPCNT=2000000000\nIP1=a\n";
  AirmastSettings s(dir_);
  EXPECT_EQ(s.remembered_addresses().size(), 100u);
  EXPECT_TRUE(s.remember_from_connect_dialog("b"));
  EXPECT_EQ(s.remembered_addresses()[0], "b");
  EXPECT_EQ(s.remembered_addresses()[1], "a");
}

TEST_F(SettingsTest, StartupAddressComesFromRurIniOnly) {
  AirmastSettings s(dir_);
  EXPECT_EQ(s.startup_address(), "");
  fs::create_directories(dir_);
  std::ofstream(dir_ / "RUR.INI") << "[communication]\nqtv = 172.16.200.201\n";
  EXPECT_EQ(s.startup_address(), "172.16.200.201");
  s.remember_at_startup(s.startup_address());
  std::ifstream in(dir_ / "RUR.INI");
  std::string rur((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(rur, "[communication]\nqtv = 172.16.200.201\n");
}

TEST_F(SettingsTest, PendingOperationRoundTripsAndUnknownCodesRunNothing) {
  AirmastSettings s(dir_);
  EXPECT_EQ(s.pending_operation(), std::nullopt);
  for (auto op : {PendingOperation::ApplyConfig, PendingOperation::FirmwareUpgrade, PendingOperation::SetDefaults,
                  PendingOperation::Reset, PendingOperation::ReadConfig}) {
    ASSERT_TRUE(s.set_pending_operation(op));
    EXPECT_EQ(s.pending_operation(), op);
  }
  platform::ProfileFile raw(dir_ / "airmast.INI");
  EXPECT_EQ(raw.read_string("PASSWD", "TYPE"), "6");
  // As a session that starts finds them in the file.
  for (const char* v : {"3", "0", "7", "", "6x"}) {
    raw.write_string("PASSWD", "TYPE", v);
    EXPECT_EQ(AirmastSettings(dir_).pending_operation(), std::nullopt) << v;
  }
}

TEST_F(SettingsTest, LocalConnectionChoiceIsKeptUnderItsOwnSection) {
  AirmastSettings s(dir_);
  ASSERT_TRUE(s.set_local_conn_choice({"lobby", "11", "255.255.0.0"}));
  const auto c = s.local_conn_choice();
  EXPECT_EQ(c.ssid, "lobby");
  EXPECT_EQ(c.channel, "11");
  EXPECT_EQ(c.subnet_mask, "255.255.0.0");
  EXPECT_EQ(platform::ProfileFile(dir_ / "airmast.INI").read_string("LOCALCONN", "DEFCHANNEL"), "11");
}

TEST(SettingsFolder, EnvironmentPicksTheFolder) {
  const char* saved_home = std::getenv("AIRMAST_HOME");
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string keep_home = saved_home ? saved_home : "";
  const std::string keep_xdg = saved_xdg ? saved_xdg : "";

  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  ::unsetenv("AIRMAST_HOME");
  EXPECT_EQ(AirmastSettings::default_folder(), fs::path("/tmp/xdg/airmast"));
  ::setenv("AIRMAST_HOME", "/tmp/own", 1);
  EXPECT_EQ(AirmastSettings::default_folder(), fs::path("/tmp/own"));

  if (saved_home) ::setenv("AIRMAST_HOME", keep_home.c_str(), 1); else ::unsetenv("AIRMAST_HOME");
  if (saved_xdg) ::setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ProgramDirectory, IsTheStartFolderWithASeparator) {
  const std::string dir = program_directory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(fs::path(dir), fs::current_path() / "");
}

}  // namespace
}  // namespace airmast
