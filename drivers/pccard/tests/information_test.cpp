// Information frames whose contents are short, odd or lie about their length.
#include "drivers/pccard/tests/air_events_rig.h"

namespace pccard_test {
namespace {

using platform::ErrorLogEntry;

class InformationTest : public AirEventsRig {};

struct MalformedCase {
  const char* name;
  std::uint16_t type;
  std::vector<std::uint16_t> words;
  // Written over the frame's length word before the driver reads it.
  std::optional<std::uint16_t> length_word;
  std::vector<std::uint32_t> logged;
};

TEST_F(InformationTest, MalformedFramesAreLoggedAndChangeNothing) {
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  const MalformedCase cases[] = {
      {"statistics one counter short", core::info::kStatistics, std::vector<std::uint16_t>(31, 7), {}, {5, 2}},
      {"link status without a code", core::info::kLinkStatus, {}, {}, {5, 2}},
      {"length of zero", core::info::kLinkStatus, {1}, 0, {5, 2}},
      {"length beyond what the driver reads", core::info::kStatistics, std::vector<std::uint16_t>(32, 7), 0x7FFF,
       {5, 2}},
      {"scan results shorter than their head", core::info::kScanResults, {0}, {}, {5, 2}},
      {"scan results of an odd length", core::info::kScanResults, {0, 0, 1, 2, 3}, {}, {5, 3}},
  };
  firmware.set_record(core::rid::kPortStatus, {3});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = firmware.record_log().size();
    const auto log_size = error_log().size();
    ASSERT_TRUE(firmware.deliver_information(c.type, c.words));
    if (c.length_word) {
      const auto buffer = firmware.information_buffer_id();
      firmware.write_byte(buffer, 0, static_cast<std::uint8_t>(*c.length_word));
      firmware.write_byte(buffer, 1, static_cast<std::uint8_t>(*c.length_word >> 8));
    }
    serve();
    ASSERT_EQ(error_log().size(), log_size + 1);
    EXPECT_EQ(error_log().back(), (ErrorLogEntry{NDIS_ERROR_CODE_HARDWARE_FAILURE, c.logged}));
    EXPECT_EQ(firmware.record_log().size(), records);
    EXPECT_EQ(adapter().statistics, (std::array<std::uint32_t, 44>{}));
    EXPECT_TRUE(statuses().empty());
    EXPECT_EQ(firmware.event_status() & core::ev::kInformation, 0);
  }
}

TEST_F(InformationTest, AFrameThatCannotBeReadIsLoggedAndStillAcknowledged) {
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  firmware.set_record(core::rid::kPortStatus, {3});
  card.set_path_stuck_busy(0, true);
  card.set_path_stuck_busy(1, true);
  deliver_information(core::info::kLinkStatus, {1});
  EXPECT_EQ(error_log(), (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_HARDWARE_FAILURE, {5, 1}}}));
  EXPECT_EQ(firmware.event_status() & core::ev::kInformation, 0);
  EXPECT_TRUE(statuses().empty());
}

TEST_F(InformationTest, FramesOfOtherTypesAreReadAndIgnored) {
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  deliver_information(0xF202, {1, 2, 3});
  EXPECT_TRUE(error_log().empty());
  EXPECT_EQ(firmware.event_status() & core::ev::kInformation, 0);
}

TEST_F(InformationTest, StatisticsAreAddedUpFrameAfterFrame) {
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  std::vector<std::uint16_t> counters(32, 0);
  counters[0] = 0xFFFF;
  counters[5] = 3;
  deliver_information(core::info::kStatistics, counters);
  deliver_information(core::info::kStatistics, counters);
  EXPECT_EQ(adapter().statistics[0], 0x1FFFEu) << "the 32-bit sum carries past 16 bits";
  EXPECT_EQ(adapter().statistics[5], 6u);
  EXPECT_EQ(adapter().statistics[32], 0u);
}

}  // namespace
}  // namespace pccard_test
