/*
 * Tests the saved device state file: records written under address keys must read back equal, and
 * lines that are cut short or hold records a device would refuse must be dropped on reading. Each
 * test gets its own folder under the system temp directory, named from the process id and the test
 * name so parallel runs and separate tests never share a file; the fixture removes that folder
 * afterwards.
 */
#include "sim/ap/device_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

struct StateFile : ::testing::Test {
  StateFile() {
    folder = std::filesystem::temp_directory_path() /
             ("apsim_state_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    path = (folder / "state").string();
  }
  ~StateFile() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
  std::string path;
};

// Builds a default record for 127.0.9.last with a /24 mask and the given SSID, so tests differ
// only in the fields they care about.
sim::ConfigRecord record(const char* ssid, std::uint8_t last) {
  sim::RecordIdentity id;
  id.address = {127, 0, 9, last};
  id.subnet_mask = {255, 255, 255, 0};
  id.ssid = ssid;
  return sim::default_record(id);
}

TEST_F(StateFile, RecordsComeBackUnderTheAddressesTheyWereKeptUnder) {
  // Reading a file that does not exist yet yields an empty state rather than an error.
  EXPECT_TRUE(sim::read_device_state(path).empty());
  const sim::DeviceState state = {{"127.0.9.2", record("one", 2)}, {"127.0.9.3", record("two", 40)}};
  ASSERT_TRUE(sim::write_device_state(path, state));
  const auto back = sim::read_device_state(path);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at("127.0.9.2"), state[0].second);
  EXPECT_EQ(sim::read_identity(back.at("127.0.9.3")).ssid, "two");
  // A successful write must leave no ".tmp" file beside the state file.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(StateFile, CutLinesAndRecordsADeviceWouldRefuseAreSkipped) {
  sim::ConfigRecord refused = record("bad", 2);
  // Makes the record one that a device would refuse, so reading must skip it even though it was
  // written in full.
  sim::write_radio(refused, "bad", 14);
  ASSERT_TRUE(sim::write_device_state(path, {{"127.0.9.2", record("good", 2)}, {"127.0.9.4", refused}}));
  {
    std::ofstream append(path, std::ios::app);
    // The first appended line is too short to be a record; the second has the full hex length but
    // its characters are not hex digits.
    append << "127.0.9.5 00ff\n127.0.9.6 " << std::string(2 * sim::kRecordSize, 'z') << "\n";
  }
  const auto back = sim::read_device_state(path);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.count("127.0.9.2"), 1u);
}

TEST_F(StateFile, AnUnwritablePlaceIsReported) {
  std::string error;
  // The parent folder "missing" is never created, so the write must fail and fill the error text.
  EXPECT_FALSE(sim::write_device_state((folder / "missing" / "state").string(), {}, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
