// The stored forms of the network settings, their limits, and the network
// sequence sent to the driver request by request.
#include "client/applet/profile_store.h"

#include <gtest/gtest.h>

#include "client/applet/tests/applet_fixture.h"
#include "drivers/core/oids.h"

namespace applet::testing {
namespace {

using ProfileStoreTest = AppletTest;

// With no MaxProfiles value the store answers 5; the loop shows a stored number raised to at least
// 5 and capped at 32, so 3 gives 5 and 100 gives 32, while 7 and 32 pass through unchanged.
TEST_F(ProfileStoreTest, MaxProfilesTakesFiveUnlessMoreIsStoredAndNeverAboveThirtyTwo) {
  ProfileStore store(helpers_);
  EXPECT_EQ(store.max_profiles(), 5);
  for (const auto& [stored, expected] : std::vector<std::pair<long, int>>{{100, 32}, {3, 5}, {7, 7}, {32, 32}}) {
    helpers_.write_number(HKLM, kProfilesKey, "MaxProfiles", stored);
    EXPECT_EQ(store.max_profiles(), expected) << stored;
  }
  // registry_ is written directly so that the value gets a binary type instead of the number
  // write_number would store.
  registry_.write(HKLM, kProfilesKey, "MaxProfiles", platform::RegValue::binary({1, 2}));
  EXPECT_EQ(store.max_profiles(), 5) << "a value of the wrong type counts as missing";
}

TEST_F(ProfileStoreTest, StoredValuesAreMappedIntoTheirRangesOnLoading) {
  struct Case {
    const char* name;
    long value;
    // A pointer to member lets one table check a different NetworkSettings field in each row.
    int NetworkSettings::*field;
    int expected;
  };
  // Stored numbers are not simply copied: PSMode 9 loads as 1, NetworkType 7 as 2, and TxRate 8
  // and 3 as 4 and 2, while DSChannel 13 lies outside the range and loads as the range's first
  // channel, 1.
  const Case cases[] = {
      {"TxRate", 5, &NetworkSettings::rate_choice, 5},   {"TxRate", 8, &NetworkSettings::rate_choice, 4},
      {"TxRate", 3, &NetworkSettings::rate_choice, 2},   {"PSMode", 0, &NetworkSettings::power_save_choice, 0},
      {"PSMode", 9, &NetworkSettings::power_save_choice, 1}, {"NetworkType", 2, &NetworkSettings::network_type_choice, 2},
      {"NetworkType", 7, &NetworkSettings::network_type_choice, 2}, {"NetworkType", 0, &NetworkSettings::network_type_choice, 0},
      {"DSChannel", 13, &NetworkSettings::channel, 1},   {"DSChannel", 4, &NetworkSettings::channel, 4},
  };
  ProfileStore store(helpers_);
  for (const auto& c : cases) {
    helpers_.write_number(HKLM, "Scratch", c.name, c.value);
    NetworkSettings s;
    // The mask 0x7FF gives channels 1 to 11, so DSChannel 13 falls outside it and 4 inside.
    store.load("Scratch", s, ChannelRange::from_mask(0x7FF));
    EXPECT_EQ(s.*c.field, c.expected) << c.name << "=" << c.value;
    // The key is deleted after each row so that the next load sees only its own value, with every
    // other value missing.
    helpers_.delete_tree(HKLM, "Scratch");
  }
}

TEST_F(ProfileStoreTest, TheStationNameIsTheMachinesNameWhenThatCanBeRead) {
  ProfileStore store(helpers_);
  helpers_.write_text(HKLM, "P", "StationName", "stored");
  NetworkSettings s;
  // No computer name can be read yet, so the stored StationName is used; once the computer-name
  // key holds a name, the second load takes that name over the stored one.
  store.load("P", s, {});
  EXPECT_EQ(s.station_name, "stored");
  helpers_.write_text(HKLM, kComputerNameKey, "ComputerName", "WORKSHOP");
  store.load("P", s, {});
  EXPECT_EQ(s.station_name, "WORKSHOP");
}

TEST_F(ProfileStoreTest, ChannelRangeFromTheAdaptersMask) {
  EXPECT_EQ(ChannelRange::from_mask(0x7FF).first, 1);
  EXPECT_EQ(ChannelRange::from_mask(0x7FF).last, 11);
  // 0x1E00 sets bits 9 to 12, and bit n gives channel n + 1, just as 0x7FF (bits 0 to 10) gives 1
  // to 11.
  const auto france = ChannelRange::from_mask(0x1E00);  // 10..13
  EXPECT_EQ(france.first, 10);
  EXPECT_EQ(france.last, 13);
  // Channel 6 lies below the range and is stored as its first channel, 10, while clamp brings 14
  // down to the last one, 13.
  EXPECT_EQ(france.stored_channel(6), 10);
  EXPECT_EQ(france.clamp(14), 13);
}

// Forwards to mib_data_record so that each expected request fits on one short line.
std::vector<std::uint8_t> mib(std::uint32_t object, std::vector<std::uint8_t> data, std::size_t bytes,
                              std::uint32_t length) {
  return mib_data_record(object, data, bytes, length);
}

TEST_F(ProfileStoreTest, TheNetworkSequenceRequestByRequest) {
  NetworkSettings s;
  s.ssid = "yard";
  s.channel = 6;
  s.rate_choice = 4;
  s.power_save_choice = 1;
  s.network_type_choice = 0;
  DeviceExchange exchange(device_, "");
  // With network type choice 0 the sequence is six requests: rate choice 4 goes out as 8 followed
  // by a zero byte, and channel 6 goes alone into a four-byte data area.
  const auto result = apply_network_settings(exchange, s);
  EXPECT_TRUE(result.ok());
  const std::vector<SentRequest> expected = {
      {OID_PRIV_SET_NETWORK_TYPE, {0}},
      {OID_PRIV_SET_TX_RATE, {8, 0}},
      {OID_PRIV_SET_MIB, mib(0x04050101, {6}, 4, 1)},
      {OID_PRIV_SET_MIB, mib(0x01010108, {2}, 4, 1)},
      {OID_PRIV_SET_MIB, mib(0x01010109, {'y', 'a', 'r', 'd'}, 32, 4)},
      {OID_PRIV_RESET, {0, 0, 0, 0}},
  };
  EXPECT_EQ(device_.sent, expected);
  // The SSID record has a 32-byte area of which "yard" fills 4 bytes, and the whole record is 44
  // bytes, 12 more than the area.
  EXPECT_EQ(device_.sent[4].bytes.size(), 44u);
}

TEST_F(ProfileStoreTest, InfrastructureModeSendsNoChannelAndTheThirdTypeSendsThree) {
  // Default settings need no channel record, so the sequence has five requests instead of six.
  NetworkSettings s;  // infrastructure
  DeviceExchange exchange(device_, "");
  apply_network_settings(exchange, s);
  EXPECT_EQ(device_.codes(), (std::vector<std::uint32_t>{OID_PRIV_SET_NETWORK_TYPE, OID_PRIV_SET_TX_RATE,
                                                         OID_PRIV_SET_MIB, OID_PRIV_SET_MIB, OID_PRIV_RESET}));
  device_.sent.clear();
  s.network_type_choice = 2;
  apply_network_settings(exchange, s);
  // Choice 2 puts 3 both in the network-type request and in the first byte of the reset.
  EXPECT_EQ(device_.sent.front().bytes, std::vector<std::uint8_t>{3});
  EXPECT_EQ(device_.sent.back().bytes, (std::vector<std::uint8_t>{3, 0, 0, 0}));
}

TEST_F(ProfileStoreTest, AFailingStepEndsTheSequenceAndNamesItsNumber) {
  NetworkSettings s;
  // Choice 0 sends the channel record, so all six requests exist and each of them can be made to
  // fail.
  s.network_type_choice = 0;
  for (std::size_t failing = 0; failing < 6; ++failing) {
    device_.sent.clear();
    // failing_numbers picks requests by their zero-based position in the sequence, and the given
    // error code is expected back unchanged in result.error.
    device_.failing_numbers = {failing};
    device_.error = 1167;
    DeviceExchange exchange(device_, "");
    const auto result = apply_network_settings(exchange, s);
    // Steps are numbered from 31, so a failure of the first request reports 31 and of the sixth
    // 36; the failing request itself counts as sent, which gives failing + 1.
    EXPECT_EQ(result.failed_step, 31 + static_cast<int>(failing));
    EXPECT_EQ(result.error, 1167u);
    EXPECT_EQ(device_.sent.size(), failing + 1) << "nothing after the failing step";
  }
}

TEST_F(ProfileStoreTest, WithoutAnAdapterNothingIsSent) {
  // With no adapter the sequence ends before its first request and reports this through
  // adapter_found.
  device_.present = false;
  DeviceExchange exchange(device_, "");
  const auto result = apply_network_settings(exchange, NetworkSettings{});
  EXPECT_FALSE(result.adapter_found);
  EXPECT_TRUE(device_.sent.empty());
}

TEST_F(ProfileStoreTest, ProfilesAreWrittenWholeAndReadBack) {
  ProfileStore store(helpers_);
  NetworkSettings s;
  s.profile_name = "Office";
  s.ssid = "corvane";
  s.channel = 3;
  s.rate_choice = 1;
  s.network_type_choice = 2;
  // write stores the choices as other numbers, network type choice 2 as 3 and rate choice 1 as 2,
  // and load maps them back to the same settings.
  ASSERT_TRUE(store.write(ProfileStore::profile_key("Office"), s));
  EXPECT_EQ(read_number(ProfileStore::profile_key("Office"), "NetworkType"), 3);
  EXPECT_EQ(read_number(ProfileStore::profile_key("Office"), "TxRate"), 2);
  NetworkSettings back;
  // The key is named in lower case here, so the read-back depends on key lookup ignoring case.
  store.load(ProfileStore::profile_key("office"), back, {});
  EXPECT_EQ(back, s);
}

}  // namespace
}  // namespace applet::testing
