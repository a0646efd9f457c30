// The configuration sequence as the controller sees it: which records the
// keywords turn into, and how failing records are collected into one
// error-log entry without stopping the bring-up.
#include "drivers/pccard/event_work.h"
#include "drivers/core/hw/config_record.h"
#include "drivers/pccard/tests/pccard_rig.h"

namespace pccard_test {
namespace {

using platform::ErrorLogEntry;
namespace rid = core::rid;

class ConfigurationTest : public PcCardRig {
 protected:
  // The counted text of a text record as written.
  std::string text_of(std::uint16_t record) {
    auto data = written(record);
    if (!data) return "<not written>";
    const auto bytes = core::words_to_bytes(*data);
    const std::size_t count = bytes[0] | (bytes[1] << 8);
    return std::string(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(count));
  }
  std::uint16_t word_of(std::uint16_t record) {
    auto data = written(record);
    EXPECT_TRUE(data && data->size() == 1) << std::hex << record;
    return data && !data->empty() ? (*data)[0] : 0xDEAD;
  }
};

TEST_F(ConfigurationTest, AnySsidInAnyCaseAsksForAnyNetwork) {
  for (const char* ssid : {"ANY", "any", "aNy"}) {
    SCOPED_TRACE(ssid);
    ASSERT_EQ(initialize({{"SSID", ssid}}), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(text_of(rid::kDesiredSsid), "");
    EXPECT_EQ(text_of(rid::kOwnSsid), "");
    host.halt(id);
  }
  ASSERT_EQ(initialize({{"SSID", "ANYWHERE"}}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(text_of(rid::kDesiredSsid), "ANYWHERE");
}

TEST_F(ConfigurationTest, LongNamesAreCutTo32BytesInTheirRecords) {
  const std::string name(40, 'n');
  ASSERT_EQ(initialize({{"SSID", name}, {"StationName", name}}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(text_of(rid::kDesiredSsid), name.substr(0, 32));
  EXPECT_EQ(text_of(rid::kStationName), name.substr(0, 32));
  EXPECT_EQ(adapter().ssid, name);
}

TEST_F(ConfigurationTest, KeywordsReachTheirRecordsClamped) {
  ASSERT_EQ(initialize({{"NetworkType", "2"},
                        {"DSChannel", "20"},
                        {"FragThresh", "100"},
                        {"RTSThresh", "500"},
                        {"TxRate", "4"},
                        {"PSMode", "2"},
                        {"PSLevel", "1"},
                        {"APDensity", "3"},
                        {"ATIMWindow", "7"},
                        {"BasicRates", "1"},
                        {"SupportedRates", "7"},
                        {"StationName", "desk"},
                        {"PreambleMode", "2"}}),
            NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().network_type, 3);
  EXPECT_EQ(word_of(rid::kPortType), 3) << "NetworkType 2 is the firmware's ad hoc mode";
  EXPECT_EQ(word_of(rid::kOwnChannel), 14);
  EXPECT_EQ(word_of(rid::kFragmentationThreshold), 256);
  EXPECT_EQ(word_of(rid::kRtsThreshold), 500);
  EXPECT_EQ(word_of(rid::kTxRateMask), 4);
  EXPECT_EQ(word_of(rid::kPowerManagement), 1);
  EXPECT_EQ(word_of(rid::kPowerSaveLevel), 1);
  EXPECT_EQ(word_of(rid::kApDensity), 3);
  EXPECT_EQ(word_of(rid::kAtimWindow), 7);
  EXPECT_EQ(word_of(rid::kBasicRates), 1);
  EXPECT_EQ(word_of(rid::kSupportedRates), 7);
  EXPECT_EQ(word_of(rid::kMaxDataLength), 1516);
  EXPECT_EQ(word_of(rid::kPromiscuousMode), 0);
  EXPECT_EQ(word_of(rid::kPreambleMode), 2);
  EXPECT_EQ(text_of(rid::kStationName), "desk");
  EXPECT_EQ(adapter().link_state, core::link::kStartedOrOutOfRange);
  EXPECT_EQ(adapter().disconnect_reported, 0u) << "ad hoc counts as connected";
  EXPECT_TRUE(reports().error_log.empty());
}

TEST_F(ConfigurationTest, AuthenticationFollowsWepAuthentAlgAndFirmwareLevel) {
  struct Case {
    Keywords keywords;
    std::uint16_t level;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {{}, 8, 1},
      {{{"WepReq", "2"}, {"AuthentAlg", "2"}}, 8, 2},
      {{{"WepReq", "2"}}, 8, 3},
      {{{"WepReq", "2"}}, 5, 2},
  };
  for (const Case& c : cases) {
    firmware.set_record(rid::kFirmwareLevel, {0x1F, 1, 1, 7, c.level});
    ASSERT_EQ(initialize(c.keywords), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(word_of(rid::kAuthenticationType), c.expected) << "level " << c.level;
    host.halt(id);
  }
}

TEST_F(ConfigurationTest, ARecordWhoseReadBackDiffersIsCountedAndNotCommitted) {
  firmware.set_readback_corrupt(rid::kStationName, true);
  ASSERT_EQ(initialize({{"StationName", "desk"}}), NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(written(rid::kStationName).has_value());
  EXPECT_EQ(adapter().controller->record_write_retries(), 1u);
  EXPECT_EQ(reports().error_log, (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_HARDWARE_FAILURE, {0, 0x8, 9, 1}}}));
  EXPECT_TRUE(firmware.port_enabled()) << "the sequence logs and carries on";
}

TEST_F(ConfigurationTest, FailedRecordsAreCollectedIntoOneEntryAndDefaultsStand) {
  firmware.remove_record(rid::kIdentity);
  firmware.remove_record(rid::kChannelMask);
  firmware.set_record(rid::kRegulatoryDomains, {0});  // no domain in the list
  firmware.set_record(rid::kFirmwareVersionExtension, {0});
  firmware.fail_command(core::cmd::kAllocate, 0x0100);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  core::AdapterContext& a = adapter();
  EXPECT_EQ(a.channel_mask, 0x7FF);
  EXPECT_EQ(a.regulatory_domain, 0x10);
  EXPECT_EQ(a.firmware_identity, "");
  EXPECT_EQ(a.firmware_version, 0x00010703u);
  EXPECT_TRUE(pccard::registers(a).free_buffers().empty());
  EXPECT_EQ(reports().error_log,
            (std::vector<ErrorLogEntry>{
                {NDIS_ERROR_CODE_HARDWARE_FAILURE, {0x10 | 0x20 | 0x40000 | 0x80000, 0x20, 9, 1}}}));
}

TEST_F(ConfigurationTest, AConfiguredAddressReplacesThePermanentOne) {
  ASSERT_EQ(initialize({{"NetworkAddress", "02-AA-BB-CC-DD-EE"}}), NDIS_STATUS_SUCCESS);
  const core::MacAddress configured{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  EXPECT_EQ(adapter().current_address, configured);
  EXPECT_EQ(adapter().permanent_address, (core::MacAddress{0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C}));
  EXPECT_EQ(written(rid::kStationAddress), core::bytes_record(0, configured).data);
}

TEST_F(ConfigurationTest, EachPortTypeStartsItsOwnWay) {
  struct Case {
    Keywords keywords;
    std::uint16_t port_record;
    std::uint16_t link_state;
  };
  const Case cases[] = {
      {{{"NetworkType", "1"}}, 1, core::link::kSearching},
      {{{"NetworkType", "0"}}, 0, core::link::kSearching},
      {{{"NetworkType", "3"}}, 3, core::link::kStartedOrOutOfRange},
      {{{"NetworkType", "0"}, {"IBSSInDriver", "1"}}, 1, core::link::kSearching},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(initialize(c.keywords), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(word_of(rid::kPortType), c.port_record);
    EXPECT_EQ(adapter().link_state, c.link_state);
    EXPECT_TRUE(firmware.port_enabled());
    host.halt(id);
  }
  EXPECT_EQ(written(rid::kScanRequest), (std::vector<std::uint16_t>{0xFFFF, 2}))
      << "the driver-managed IBSS starts by scanning";
}

TEST_F(ConfigurationTest, APortThatWillNotStartFailsInitialiseWithBothEntries) {
  firmware.fail_command(core::cmd::kEnable, 0x0100);
  EXPECT_EQ(initialize(), NDIS_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_EQ(reports().error_log, (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_HARDWARE_FAILURE, {1, 1, 2}},
                                                              {NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, {4, 0x11}}}));
  EXPECT_TRUE(reports().left_behind.empty());
}

}  // namespace
}  // namespace pccard_test
