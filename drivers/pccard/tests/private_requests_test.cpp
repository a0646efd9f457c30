// The private requests of the configuration applet and the status tray, on a
// running PC Card adapter.
#include "drivers/core/requests/mib_requests.h"
#include "drivers/pccard/tests/request_rig.h"

namespace pccard_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PrivateRequestsTest : public RequestRig {
 protected:
  Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
  // A memory block: address, byte count, data.
  Bytes block(std::uint32_t address, const Bytes& data) {
    return le32(address) + le16(static_cast<std::uint16_t>(data.size())) + data;
  }
  std::uint32_t mib_status(const Answer& a) { return u32_at(a.bytes, 4); }
};

TEST_F(PrivateRequestsTest, EchoAnswersTheCallersOwnFourBytes) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const Answer a = query(OID_PRIV_ECHO, Bytes{1, 2, 3, 4});
  EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.done, 4u);
  EXPECT_EQ(a.bytes, (Bytes{1, 2, 3, 4}));
  const Answer shorter = query(OID_PRIV_ECHO, Bytes{1, 2, 3});
  EXPECT_EQ(shorter.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(shorter.needed, 4u);
}

TEST_F(PrivateRequestsTest, DriverDateIsElevenCharactersWithoutANul) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const Answer shorter = query(OID_PRIV_DRIVER_DATE, 10);
  EXPECT_EQ(shorter.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(shorter.needed, 11u);
  const Answer a = query(OID_PRIV_DRIVER_DATE, Bytes(80, 'x'));
  EXPECT_EQ(a.done, 11u);
  EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.begin() + 12), "Dec 10 2001x");
}

TEST_F(PrivateRequestsTest, IdentityAnswers) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(query(OID_PRIV_FIRMWARE_IDENTITY, 12).bytes, text(std::string_view("QUILLON STA\0", 12)));
  EXPECT_EQ(query(OID_PRIV_ADAPTER_SERIAL, 12).bytes, text("KQ0123456789"));
  EXPECT_EQ(query(OID_PRIV_ADAPTER_SERIAL, 11).needed, 12u);
  EXPECT_EQ(query(OID_PRIV_INTERFACE_VERSION, 4).bytes, (Bytes{1, 0, 1, 0}));
  EXPECT_EQ(query(OID_PRIV_CHANNEL_LIST, 4).bytes, (Bytes{0xFF, 0x07, 0, 0}));
}

TEST_F(PrivateRequestsTest, LinkQualityAndSignalOnlyOnAnInfrastructureLink) {
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(query(OID_PRIV_LINK_QUALITY, 1).status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(query(OID_PRIV_SIGNAL_LEVEL, 1).status, NDIS_STATUS_INVALID_DATA);
}

TEST_F(PrivateRequestsTest, LinkQualityAndSignalAreScaledAndCapped) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const struct {
    std::uint16_t quality, signal;
    std::uint8_t q, s;
  } cases[] = {{0, 0, 0, 0}, {60, 95, 12, 9}, {74, 149, 14, 14}, {75, 150, 15, 15}, {400, 400, 15, 15}};
  for (const auto& c : cases) {
    firmware.set_record(core::rid::kLinkQuality, {c.quality, c.signal});
    EXPECT_EQ(query(OID_PRIV_LINK_QUALITY, 1).bytes, Bytes{c.q}) << c.quality;
    EXPECT_EQ(query(OID_PRIV_SIGNAL_LEVEL, 1).bytes, Bytes{c.s}) << c.signal;
  }
  firmware.remove_record(core::rid::kLinkQuality);
  EXPECT_EQ(query(OID_PRIV_LINK_QUALITY, 1).status, NDIS_STATUS_FAILURE);
}

TEST_F(PrivateRequestsTest, OneByteSetsWithAnEmptyBufferNeedOneByte) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  for (NDIS_OID oid : {OID_PRIV_NETWORK_TYPE, OID_PRIV_SET_NETWORK_TYPE, OID_PRIV_ENCAPSULATION,
                       OID_PRIV_SET_ENCAPSULATION, OID_PRIV_WEP, OID_PRIV_SET_WEP}) {
    const Answer a = set(oid, {});
    EXPECT_EQ(a.status, NDIS_STATUS_BUFFER_TOO_SHORT) << core::oid_name(oid);
    EXPECT_EQ(a.needed, 1u) << core::oid_name(oid);
  }
}

TEST_F(PrivateRequestsTest, NetworkTypeGivesThePortTypeAtTheNextReset) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const struct {
    std::uint8_t value, stored;
    std::uint32_t port;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 3, 3}, {3, 3, 3}, {9, 3, 3}};
  for (const auto& c : cases) {
    ASSERT_EQ(set(OID_PRIV_SET_NETWORK_TYPE, {c.value}).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(query(OID_PRIV_GET_NETWORK_TYPE, 1).bytes, Bytes{c.stored});
    EXPECT_EQ(adapter().port_type, c.port);
  }
  // Sent as a query, a set request still sets: the applet's only way in.
  ASSERT_EQ(query(OID_PRIV_SET_NETWORK_TYPE, Bytes{1}).status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(query(OID_PRIV_RESET, 4).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(written(core::rid::kPortType), std::vector<std::uint16_t>{1});
}

TEST_F(PrivateRequestsTest, SetWepChoosesTheKeyLengthForTheNextReset) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_PRIV_SET_WEP, {6}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().key_length, 13u);
  EXPECT_EQ(adapter().exclude_unencrypted, 1u);
  EXPECT_EQ(query(OID_PRIV_GET_WEP, 1).bytes, Bytes{0x06});
  ASSERT_EQ(set(OID_PRIV_RESET, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(written(core::rid::wep_key(0))->size(), 7u) << "13-byte keys";
  EXPECT_EQ(written(core::rid::kWepFlags).value().at(0) & 1, 1) << "WEP on";

  EXPECT_EQ(set(OID_PRIV_SET_WEP, {2}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().key_length, 5u);
  EXPECT_EQ(query(OID_PRIV_GET_WEP, 1).bytes, Bytes{0x02});

  EXPECT_EQ(set(OID_PRIV_SET_WEP, {0}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().wep_req, 0u);
  EXPECT_EQ(adapter().exclude_unencrypted, 0u);
  EXPECT_EQ(query(OID_PRIV_GET_WEP, 1).bytes, Bytes{0x00});
}

TEST_F(PrivateRequestsTest, AResetRequestRunsTheBringUpAtOnce) {
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(set(OID_PRIV_SET_TX_RATE, le16(0x3)).status, NDIS_STATUS_SUCCESS);
  const auto initialises = commands(core::cmd::kInitialise);
  const Answer a = set(OID_PRIV_RESET, le32(0));
  EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(commands(core::cmd::kInitialise), initialises + 1);
  EXPECT_EQ(written(core::rid::kTxRateMask), std::vector<std::uint16_t>{3});
  EXPECT_TRUE(firmware.port_enabled());
  run_seconds(5);
  EXPECT_TRUE(reports().reset_completions.empty()) << "an internal reset never pends";
}

TEST_F(PrivateRequestsTest, TheRadioGoesOffAndOnThroughTheBringUp) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_PRIV_SET_RADIO, le32(0)).status, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(firmware.port_enabled());
  EXPECT_EQ(host.queued_timers(id), 0u);
  EXPECT_EQ(query(OID_PRIV_GET_RADIO, 4).bytes, le32(0));

  const auto initialises = commands(core::cmd::kInitialise);
  EXPECT_EQ(set(OID_PRIV_SET_RADIO, le32(1)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(commands(core::cmd::kInitialise), initialises + 1);
  EXPECT_TRUE(firmware.port_enabled());
  EXPECT_EQ(host.queued_timers(id), 1u);

  EXPECT_EQ(set(OID_PRIV_SET_RADIO, le32(2)).status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(set(OID_PRIV_SET_RADIO, {1, 0, 0}).needed, 4u);
}

TEST_F(PrivateRequestsTest, TransmitRateInUseComesFromTheAdapter) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  firmware.set_record(core::rid::kCurrentTxRate, {0x0004});
  EXPECT_EQ(query(OID_PRIV_GET_TX_RATE, 4).bytes, (Bytes{4, 0, 0, 0}));
  for (std::uint16_t refused : {0x00, 0x10}) {
    EXPECT_EQ(set(OID_PRIV_SET_TX_RATE, le16(refused)).status, NDIS_STATUS_INVALID_DATA) << refused;
  }
  EXPECT_EQ(adapter().tx_rate, 15u);
}

TEST_F(PrivateRequestsTest, EncapsulationIsKeptWithinItsRange) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_PRIV_SET_ENCAPSULATION, {2}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(query(OID_PRIV_GET_ENCAPSULATION, 1).bytes, Bytes{2});
  EXPECT_EQ(set(OID_PRIV_SET_ENCAPSULATION, {3}).status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(query(OID_PRIV_ENCAPSULATION, 1).bytes, Bytes{2});
}

TEST_F(PrivateRequestsTest, CurrentBssidIsReadFromTheAdapterAndCannotBeSet) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  firmware.set_record(core::rid::kCurrentBssid, {0x2200, 0x4433, 0x6655});
  EXPECT_EQ(query(OID_PRIV_CURRENT_BSSID, 6).bytes, (Bytes{0x00, 0x22, 0x33, 0x44, 0x55, 0x66}));
  EXPECT_EQ(set(OID_PRIV_CURRENT_BSSID, Bytes(6)).status, NDIS_STATUS_NOT_SUPPORTED);
}

TEST_F(PrivateRequestsTest, RecordsAreReadAndWrittenWhole) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const Bytes serial_request = le16(0) + le16(core::rid::kAdapterSerial);
  EXPECT_EQ(query(OID_PRIV_GET_RECORD, Bytes{0, 0}).needed, 6u);
  const Answer shorter = query(OID_PRIV_GET_RECORD, serial_request + Bytes(11));
  EXPECT_EQ(shorter.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(shorter.needed, 16u);
  const Answer read = query(OID_PRIV_GET_RECORD, serial_request + Bytes(12));
  EXPECT_EQ(read.done, 16u);
  EXPECT_EQ(Bytes(read.bytes.begin() + 4, read.bytes.end()), text("KQ0123456789"));
  EXPECT_EQ(query(OID_PRIV_GET_RECORD, le16(0) + le16(0xFD99) + Bytes(8)).status, NDIS_STATUS_FAILURE);

  const Bytes rts = le16(2) + le16(core::rid::kRtsThreshold) + le16(777);
  EXPECT_EQ(set(OID_PRIV_SET_RECORD, Bytes{2}).needed, 2u);
  EXPECT_EQ(set(OID_PRIV_SET_RECORD, Bytes(rts.begin(), rts.begin() + 5)).needed, 6u);
  const Answer write = set(OID_PRIV_SET_RECORD, rts + Bytes{9, 9});
  EXPECT_EQ(write.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(write.done, 6u);
  EXPECT_EQ(written(core::rid::kRtsThreshold), std::vector<std::uint16_t>{777});

  firmware.set_readback_corrupt(core::rid::kRtsThreshold, true);
  EXPECT_EQ(set(OID_PRIV_RECORD, le16(2) + le16(core::rid::kRtsThreshold) + le16(5)).status, NDIS_STATUS_FAILURE);
  EXPECT_EQ(written(core::rid::kRtsThreshold), std::vector<std::uint16_t>{777}) << "not committed";
}

TEST_F(PrivateRequestsTest, ARawCommandAnswersStatusAndResponses) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const Bytes inquire = le16(core::cmd::kInquire) + le16(core::cmd::kInquireStatistics) + le16(0) + le16(0);
  const Answer ok = query(OID_PRIV_COMMAND, inquire);
  EXPECT_EQ(ok.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(firmware.command_log().back().code, core::cmd::kInquire);
  EXPECT_EQ(set(OID_PRIV_COMMAND, inquire + Bytes{0}).needed, 8u) << "a set takes exactly 8 bytes";

  firmware.fail_command(core::cmd::kInquire, 0x0100);
  const Answer refused = set(OID_PRIV_COMMAND, inquire);
  EXPECT_EQ(refused.status, NDIS_STATUS_FAILURE);
  EXPECT_EQ(refused.bytes[1] & 0x7F, 0x01) << "the status word comes back";

  firmware.fail_command(core::cmd::kInquire, 0);
  firmware.set_never_completes(core::cmd::kInquire, true);
  const auto before = bus.now();
  EXPECT_EQ(query(OID_PRIV_COMMAND, inquire).status, NDIS_STATUS_FAILURE);
  EXPECT_GE(bus.now() - before, std::chrono::seconds(2)) << "waits its two seconds";
}

TEST_F(PrivateRequestsTest, AuxiliaryMemoryRoundTrip) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(set(OID_PRIV_AUX_PORT_ENABLE, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_PRIV_SET_AUX_MEMORY, block(0x2000, {0x11, 0x22, 0x33, 0x44})).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(firmware.memory_word(0x2002), 0x4433);
  const Answer back = query(OID_PRIV_GET_AUX_MEMORY, block(0x2000, Bytes(4)));
  EXPECT_EQ(back.done, 10u);
  EXPECT_EQ(Bytes(back.bytes.begin() + 6, back.bytes.end()), (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(set(OID_PRIV_AUX_PORT_DISABLE, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(card.aux_enabled());
}

TEST_F(PrivateRequestsTest, MemoryBlocksMustFitTheirBufferAndLimit) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const struct {
    NDIS_OID oid;
    Bytes buffer;
    unsigned needed;
  } cases[] = {
      {OID_PRIV_GET_AUX_MEMORY, Bytes(5), 6},
      {OID_PRIV_GET_AUX_MEMORY, le32(0) + le16(10) + Bytes(9), 16},
      {OID_PRIV_SET_AUX_MEMORY, le32(0) + le16(8195) + Bytes(8195), 8200},
      {OID_PRIV_DOWNLOAD_VOLATILE, le32(0) + le16(4), 10},
      {OID_PRIV_DOWNLOAD_VOLATILE, le32(0) + le16(8196) + Bytes(8196), 8200},
      {OID_PRIV_DOWNLOAD_NONVOLATILE, Bytes(3), 6},
  };
  for (const auto& c : cases) {
    // As a query: the way in that reaches both directions.
    const Answer a = query(c.oid, c.buffer);
    EXPECT_EQ(a.status, NDIS_STATUS_BUFFER_TOO_SHORT) << core::oid_name(c.oid) << " " << c.buffer.size();
    EXPECT_EQ(a.needed, c.needed) << core::oid_name(c.oid) << " " << c.buffer.size();
  }
  EXPECT_EQ(set(OID_PRIV_SET_AUX_MEMORY, le32(0) + le16(8194) + Bytes(8194)).status, NDIS_STATUS_SUCCESS);
}

TEST_F(PrivateRequestsTest, DownloadsLandVolatileOrThroughTheProgramCommands) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(set(OID_PRIV_AUX_PORT_ENABLE, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_PRIV_DOWNLOAD_VOLATILE, block(0x4000, {0xAA, 0xBB})).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(firmware.memory_word(0x4000), 0xBBAA);

  EXPECT_EQ(set(OID_PRIV_DOWNLOAD_NONVOLATILE, block(0x00123456, {0x01, 0x02, 0x03, 0x04})).status,
            NDIS_STATUS_SUCCESS);
  EXPECT_EQ(firmware.memory_word(0x00123456), 0x0201);
  EXPECT_EQ(firmware.memory_word(0x00123458), 0x0403);
  const auto& log = firmware.command_log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].code, core::cmd::kProgramEnable);
  EXPECT_EQ(log[log.size() - 2].params, (std::array<std::uint16_t, 3>{0x3456, 0x0012, 4}));
  EXPECT_EQ(log.back().code, core::cmd::kProgramCommit);
}

TEST_F(PrivateRequestsTest, ConfigurationMemoryRoundTripUpTo1024Bytes) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  Bytes settings(1030);
  for (std::size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<std::uint8_t>(i * 7);
  const Answer w = set(OID_PRIV_SET_CONFIG_MEMORY, settings);
  EXPECT_EQ(w.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(w.done, 1024u);
  const Answer r = query(OID_PRIV_GET_CONFIG_MEMORY, 1030);
  EXPECT_EQ(r.done, 1024u);
  EXPECT_TRUE(std::equal(settings.begin(), settings.begin() + 1024, r.bytes.begin()));
  EXPECT_TRUE(std::all_of(r.bytes.begin() + 1024, r.bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(PrivateRequestsTest, StatisticsAskForFreshCountsAndAnswerTheBlock) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  adapter().statistics[3] = 0x01020304;
  adapter().statistics[43] = 7;
  const auto inquiries = commands(core::cmd::kInquire);
  const Answer a = query(OID_PRIV_GET_STATISTICS, 176);
  EXPECT_EQ(commands(core::cmd::kInquire), inquiries + 1);
  EXPECT_EQ(u32_at(a.bytes, 12), 0x01020304u);
  EXPECT_EQ(u32_at(a.bytes, 172), 7u);
}

TEST_F(PrivateRequestsTest, RegisterDumpLeavesItsTwoGaps) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const Answer a = query(OID_PRIV_REGISTER_DUMP, Bytes(54, 0xEE));
  ASSERT_EQ(a.done, 54u);
  const auto word = [&](std::size_t position) {
    return static_cast<std::uint16_t>(a.bytes[2 * position] | a.bytes[2 * position + 1] << 8);
  };
  EXPECT_EQ(word(14), 0xEEEE);
  EXPECT_EQ(word(17), 0xEEEE);
  EXPECT_EQ(word(19), core::kInterruptMask) << "interrupt enable at position 19";
}

// ---- MIB objects

TEST_F(PrivateRequestsTest, MibGetOfTheSsidAsksForTheHeaderAndTheText) {
  ASSERT_EQ(initialize({{"SSID", "corvane-net"}}), NDIS_STATUS_SUCCESS);
  const Answer shorter = query(OID_PRIV_GET_MIB, mib_record(core::mib::kDesiredSsid));
  EXPECT_EQ(shorter.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(shorter.needed, 12u + 11u);
  EXPECT_EQ(query(OID_PRIV_GET_MIB, 11).needed, 12u);

  const Answer a = query(OID_PRIV_GET_MIB, mib_record(core::mib::kDesiredSsid, Bytes(32)));
  EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.done, 23u);
  EXPECT_EQ(mib_status(a), 0u);
  EXPECT_EQ(u32_at(a.bytes, 8), 11u);
  EXPECT_EQ(Bytes(a.bytes.begin() + 12, a.bytes.begin() + 23), text("corvane-net"));
}

TEST_F(PrivateRequestsTest, MibGets) {
  ASSERT_EQ(initialize({{"PSMode", "2"}, {"RTSThresh", "1000"}, {"DefaultKeyId", "3"}, {"WepReq", "2"}}),
            NDIS_STATUS_SUCCESS);
  firmware.set_record(core::rid::kCurrentChannel, {6});
  const struct {
    std::uint32_t object;
    Bytes value;
  } cases[] = {
      {core::mib::kPrivacyOptionImplemented, {1}},
      {core::mib::kPowerManagementMode, {2}},
      {core::mib::kWepDefaultKeyIndex, {1}},
      {core::mib::kPrivacyInvoked, {2}},
      {core::mib::kWepDefaultKeyId, {3}},
      {core::mib::kExcludeUnencrypted, {2}},
      {core::mib::kRtsThreshold, le16(1000)},
      {core::mib::kFragmentationThreshold, le16(2432)},
      {core::mib::kPhyType, {2}},
      {core::mib::kCurrentRegDomain, {0x10}},
      {core::mib::kCurrentChannel, {6}},
  };
  for (const auto& c : cases) {
    const Answer a = query(OID_PRIV_MIB, mib_record(c.object, Bytes(8)));
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << c.object;
    EXPECT_EQ(u32_at(a.bytes, 8), c.value.size()) << std::hex << c.object;
    EXPECT_EQ(Bytes(a.bytes.begin() + 12, a.bytes.begin() + 12 + static_cast<std::ptrdiff_t>(c.value.size())),
              c.value)
        << std::hex << c.object;
  }

  adapter().statistics[13] = 42;
  const auto inquiries = commands(core::cmd::kInquire);
  const Answer counter = query(OID_PRIV_MIB, mib_record(core::mib::kCounterFirst + 2, Bytes(4)));
  EXPECT_EQ(u32_at(counter.bytes, 12), 42u);
  EXPECT_EQ(commands(core::cmd::kInquire), inquiries + 1);

  for (std::uint32_t refused : {core::mib::kWepDefaultKeyValue, 0x09090909u}) {
    const Answer a = query(OID_PRIV_MIB, mib_record(refused, Bytes(16)));
    EXPECT_EQ(a.status, NDIS_STATUS_INVALID_DATA) << std::hex << refused;
    EXPECT_EQ(mib_status(a), 1u);
  }
}

TEST_F(PrivateRequestsTest, MibSetsWriteTheirRecordsAtOnce) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const struct {
    std::uint32_t object;
    Bytes value;
    std::uint16_t rid;
    std::vector<std::uint16_t> record;
  } cases[] = {
      {core::mib::kPowerManagementMode, {2}, core::rid::kPowerManagement, {1}},
      {core::mib::kPowerManagementMode, {1}, core::rid::kPowerManagement, {0}},
      {core::mib::kWepDefaultKeyId, {4}, core::rid::kDefaultKeyIndex, {3}},
      {core::mib::kRtsThreshold, le16(500), core::rid::kRtsThreshold, {500}},
      {core::mib::kFragmentationThreshold, le16(1024), core::rid::kFragmentationThreshold, {1024}},
  };
  for (const auto& c : cases) {
    const Answer a = set(OID_PRIV_SET_MIB, mib_record(c.object, c.value));
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << c.object;
    EXPECT_EQ(a.done, 12u + c.value.size());
    EXPECT_EQ(written(c.rid), c.record) << std::hex << c.object;
  }

  const auto flags = writes_of(core::rid::kWepFlags).size();
  EXPECT_EQ(set(OID_PRIV_SET_MIB, mib_record(core::mib::kPrivacyInvoked, {2})).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(written(core::rid::kWepFlags).value().at(0) & 1, 1);
  EXPECT_EQ(set(OID_PRIV_SET_MIB, mib_record(core::mib::kExcludeUnencrypted, {1})).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(writes_of(core::rid::kWepFlags).size(), flags + 2);
}

TEST_F(PrivateRequestsTest, AKeyValueGoesToTheSlotTheKeyIndexChose) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(set(OID_PRIV_SET_MIB, mib_record(core::mib::kWepDefaultKeyIndex, {3})).status, NDIS_STATUS_SUCCESS);
  const Bytes key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // As the applet sends it: 28 bytes, the length telling how many are key.
  const Answer a = set(OID_PRIV_SET_MIB, mib_record(core::mib::kWepDefaultKeyValue, key + Bytes(3), 13));
  EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(written(core::rid::wep_key(2)),
            (std::vector<std::uint16_t>{0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, 0x0C0B, 0x000D}));
  EXPECT_TRUE(adapter().wep_keys.installed(2));
  EXPECT_EQ(query(OID_PRIV_GET_MIB, mib_record(core::mib::kWepDefaultKeyIndex, {0})).bytes.at(12), 3);
}

TEST_F(PrivateRequestsTest, MibSetsOutsideTheirRangeAreInvalidData) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const auto writes = firmware.record_log().size();
  const struct {
    std::uint32_t object;
    Bytes value;
  } cases[] = {
      {core::mib::kWepDefaultKeyIndex, {0}},     {core::mib::kWepDefaultKeyIndex, {5}},
      {core::mib::kWepDefaultKeyId, {0}},        {core::mib::kWepDefaultKeyValue, Bytes(6)},
      {core::mib::kPowerManagementMode, {3}},    {core::mib::kRtsThreshold, le16(2433)},
      {core::mib::kFragmentationThreshold, le16(255)}, {core::mib::kCurrentChannel, {0}},
      {core::mib::kCurrentChannel, {15}},        {core::mib::kCurrentChannel, {12}},  // not in mask 0x7FF
      {core::mib::kDesiredSsid, Bytes(33, 'a')}, {core::mib::kPhyType, {1}},
      {core::mib::kPrivacyOptionImplemented, {1}}, {core::mib::kCounterFirst, le32(0)},
      {0x09090909, {1}},                         {core::mib::kPrivacyInvoked, {}},
  };
  for (const auto& c : cases) {
    const Answer a = set(OID_PRIV_SET_MIB, mib_record(c.object, c.value));
    EXPECT_EQ(a.status, NDIS_STATUS_INVALID_DATA) << std::hex << c.object << " " << c.value.size();
    EXPECT_EQ(a.done, 0u);
    EXPECT_EQ(mib_status(a), 1u);
  }
  EXPECT_EQ(firmware.record_log().size(), writes) << "nothing reached the adapter";
  EXPECT_EQ(adapter().key_slot, 0u);
}

TEST_F(PrivateRequestsTest, MibSetNeedsTheWholeValueInItsBuffer) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_PRIV_SET_MIB, Bytes(11)).needed, 12u);
  const Answer a = set(OID_PRIV_SET_MIB, mib_record(core::mib::kDesiredSsid, Bytes(4), 20));
  EXPECT_EQ(a.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(a.needed, 32u);
  const Answer huge = set(OID_PRIV_SET_MIB, mib_record(core::mib::kDesiredSsid, {}, 0xFFFFFFFF));
  EXPECT_EQ(huge.status, NDIS_STATUS_BUFFER_TOO_SHORT);
}

TEST_F(PrivateRequestsTest, SsidAndChannelSetsWaitForTheNextStart) {
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  const auto ssid_writes = writes_of(core::rid::kDesiredSsid).size();
  EXPECT_EQ(set(OID_PRIV_SET_MIB, mib_record(core::mib::kDesiredSsid, text("lab") + Bytes(29), 3)).status,
            NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_PRIV_SET_MIB, mib_record(core::mib::kCurrentChannel, {6})).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(writes_of(core::rid::kDesiredSsid).size(), ssid_writes);

  ASSERT_EQ(set(OID_PRIV_RESET, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(written(core::rid::kDesiredSsid), core::text_record(core::rid::kDesiredSsid, "lab").data);
  EXPECT_EQ(written(core::rid::kOwnChannel), std::vector<std::uint16_t>{6});
}

TEST_F(PrivateRequestsTest, WepObjectsAreNotSupportedWithoutWep) {
  firmware.set_record(core::rid::kWepCapable, {0});
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  for (std::uint32_t object : {core::mib::kWepDefaultKeyIndex, core::mib::kWepDefaultKeyValue,
                               core::mib::kPrivacyInvoked, core::mib::kWepDefaultKeyId,
                               core::mib::kExcludeUnencrypted}) {
    EXPECT_EQ(query(OID_PRIV_GET_MIB, mib_record(object, Bytes(4))).status, NDIS_STATUS_NOT_SUPPORTED)
        << std::hex << object;
    EXPECT_EQ(set(OID_PRIV_SET_MIB, mib_record(object, Bytes(5, 1))).status, NDIS_STATUS_NOT_SUPPORTED)
        << std::hex << object;
  }
  const Answer capable = query(OID_PRIV_GET_MIB, mib_record(core::mib::kPrivacyOptionImplemented, {0}));
  EXPECT_EQ(capable.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(capable.bytes.at(12), 0);
}

}  // namespace
}  // namespace pccard_test
