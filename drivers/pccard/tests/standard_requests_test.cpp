// The rules every information request shares, and the standard general,
// Ethernet and power identifiers as the network stack uses them.
#include "drivers/pccard/tests/request_rig.h"

namespace pccard_test {
namespace {

class StandardRequestsTest : public RequestRig {
 protected:
  void SetUp() override { ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS); }

  void remove_card() {
    card.set_removed(true);
    // The shared line fires as the card leaves; the ISR finds all ones.
    host.interrupt(kVector);
    loop.dispatch_pending();
    ASSERT_TRUE(adapter().device_gone());
  }
  std::vector<std::uint8_t> addresses(std::size_t count) {
    std::vector<std::uint8_t> list;
    for (std::size_t i = 0; i < count; ++i) {
      const auto n = static_cast<std::uint8_t>(i);
      list.insert(list.end(), {0x01, 0x00, 0x5E, 0x00, 0x00, n});
    }
    return list;
  }
};

TEST_F(StandardRequestsTest, ARemovedCardFailsQueriesAndTakesSetsWithoutTouchingIt) {
  remove_card();
  const auto accesses = bus.accesses();

  const Answer q = query(OID_GEN_LINK_SPEED, 4);
  EXPECT_EQ(q.status, NDIS_STATUS_ADAPTER_REMOVED);
  EXPECT_EQ(q.done, 0u);
  EXPECT_EQ(q.needed, 4u);
  EXPECT_EQ(query(OID_PRIV_ECHO, 4).status, NDIS_STATUS_ADAPTER_REMOVED);

  const Answer s = set(OID_GEN_CURRENT_PACKET_FILTER, le32(0x21));
  EXPECT_EQ(s.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(s.done, 4u);
  EXPECT_EQ(s.needed, 4u);
  EXPECT_EQ(adapter().packet_filter, 0u) << "nothing is done";
  EXPECT_EQ(set(OID_PRIV_RESET, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(bus.accesses(), accesses);
}

TEST_F(StandardRequestsTest, PowerReturningToARemovedCardBringsItBackOnceItIsThere) {
  remove_card();
  card.set_removed(false);
  const Answer s = set(OID_PNP_SET_POWER, le32(1));
  EXPECT_EQ(s.status, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(adapter().device_gone());
  EXPECT_TRUE(firmware.port_enabled());
  EXPECT_EQ(host.queued_timers(id), 1u);
  EXPECT_EQ(query(OID_GEN_LINK_SPEED, 4).status, NDIS_STATUS_SUCCESS);
}

TEST_F(StandardRequestsTest, TheHelperCallingInDuringARequestIsTurnedAway) {
  // The Windows 9x helper reaches the query handler directly, whatever runs:
  // here it calls in while a record write of a private request is under way.
  std::vector<NDIS_STATUS> inner;
  unsigned echo_needed = 0;
  unsigned lookahead_read = 0;
  firmware.on_record_written = [&](const sim::WrittenRecord&) {
    std::uint8_t echo[4] = {1, 2, 3, 4};
    unsigned done = 0;
    unsigned needed = 0;
    inner.push_back(pccard::QueryInformation(&adapter(), OID_PRIV_ECHO, echo, 4, &done, &echo_needed));
    std::uint8_t lookahead[4] = {100, 0, 0, 0};
    inner.push_back(pccard::SetInformation(&adapter(), OID_GEN_CURRENT_LOOKAHEAD, lookahead, 4, &lookahead_read,
                                           &needed));
  };
  EXPECT_EQ(set(OID_PRIV_SET_RECORD, le16(2) + le16(core::rid::kRtsThreshold) + le16(500)).status,
            NDIS_STATUS_SUCCESS);
  firmware.on_record_written = nullptr;
  EXPECT_EQ(inner, (std::vector<NDIS_STATUS>{NDIS_STATUS_REQUEST_ABORTED, NDIS_STATUS_SUCCESS}));
  EXPECT_EQ(echo_needed, 4u);
  EXPECT_EQ(lookahead_read, 4u);
  EXPECT_EQ(adapter().current_lookahead, 1500u) << "the nested set did nothing";
  EXPECT_EQ(adapter().request_nesting, 0u);
}

TEST_F(StandardRequestsTest, AHaltedAdapterIsNotReached) {
  host.halt(id);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(host.query_information(id, OID_GEN_LINK_SPEED, buffer, 4).status, NDIS_STATUS_ADAPTER_NOT_READY);
  EXPECT_EQ(host.set_information(id, OID_PRIV_RESET, buffer, 4).status, NDIS_STATUS_ADAPTER_NOT_READY);
}

TEST_F(StandardRequestsTest, ALengthWithoutABufferIsInvalidData) {
  const auto q = host.query_information(id, OID_GEN_LINK_SPEED, nullptr, 4);
  EXPECT_EQ(q.status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(q.done, 0u);
  const auto s = host.set_information(id, OID_GEN_CURRENT_LOOKAHEAD, nullptr, 4);
  EXPECT_EQ(s.status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(s.done, 0u);
  EXPECT_EQ(adapter().request_nesting, 0u);
}

TEST_F(StandardRequestsTest, UnknownIdentifiersAreInvalidOidsBothWays) {
  EXPECT_EQ(query(0x00FF0001, 16).status, NDIS_STATUS_INVALID_OID);
  EXPECT_EQ(set(0x00FF0001, std::vector<std::uint8_t>(16)).status, NDIS_STATUS_INVALID_OID);
  // Known only as a query: the set side does not know it.
  EXPECT_EQ(set(OID_GEN_LINK_SPEED, le32(0)).status, NDIS_STATUS_INVALID_OID);
}

TEST_F(StandardRequestsTest, LinkSpeedIsTheFastestRateOfTheMask) {
  const Answer shorter = query(OID_GEN_LINK_SPEED, 3);
  EXPECT_EQ(shorter.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(shorter.done, 0u);
  EXPECT_EQ(shorter.needed, 4u);

  const struct {
    std::uint16_t mask;
    std::uint32_t speed;
  } cases[] = {{0x1, 10000}, {0x2, 20000}, {0x3, 20000}, {0x4, 55000}, {0x5, 55000}, {0x8, 110000}, {0xF, 110000}};
  for (const auto& c : cases) {
    ASSERT_EQ(set(OID_PRIV_SET_TX_RATE, le16(c.mask)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(query_u32(OID_GEN_LINK_SPEED), c.speed) << "mask " << c.mask;
  }
}

TEST_F(StandardRequestsTest, ThePromiscuousRecordFollowsOnlyTheBitsChanges) {
  const auto at_start = writes_of(core::rid::kPromiscuousMode).size();
  EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, le32(0x21)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, le32(0x23)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, le32(0x01)).status, NDIS_STATUS_SUCCESS);
  const auto writes = writes_of(core::rid::kPromiscuousMode);
  ASSERT_EQ(writes.size(), at_start + 2);
  EXPECT_EQ(writes[at_start], std::vector<std::uint16_t>{1});
  EXPECT_EQ(writes[at_start + 1], std::vector<std::uint16_t>{0});
  EXPECT_EQ(query_u32(OID_GEN_CURRENT_PACKET_FILTER), 0x01u);
}

TEST_F(StandardRequestsTest, PacketFilterTakesExactlyFourBytesOfMeaningfulBits) {
  for (std::size_t length : {3u, 5u}) {
    const Answer a = set(OID_GEN_CURRENT_PACKET_FILTER, std::vector<std::uint8_t>(length));
    EXPECT_EQ(a.status, NDIS_STATUS_BUFFER_TOO_SHORT) << length;
    EXPECT_EQ(a.needed, 4u);
  }
  for (std::uint32_t refused : {0x0010u, 0x0040u, 0x1000u, 0x8001u}) {
    const Answer a = set(OID_GEN_CURRENT_PACKET_FILTER, le32(refused));
    EXPECT_EQ(a.status, NDIS_STATUS_INVALID_DATA) << refused;
    EXPECT_EQ(a.done, 0u);
  }
  EXPECT_EQ(adapter().packet_filter, 0u);
}

TEST_F(StandardRequestsTest, AMulticastListOfThirtyThreeIsRefused) {
  const Answer a = set(OID_802_3_MULTICAST_LIST, addresses(33));
  EXPECT_EQ(a.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(a.done, 0u);
  EXPECT_EQ(a.needed, 192u);
  EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, std::vector<std::uint8_t>(13)).status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(adapter().multicast_count, 0u);
  EXPECT_TRUE(writes_of(core::rid::kMulticastList).empty());
}

TEST_F(StandardRequestsTest, TwentyAddressesAreKeptWholeButOnlySixteenReachTheAdapter) {
  const auto list = addresses(20);
  const Answer a = set(OID_802_3_MULTICAST_LIST, list);
  EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.done, 120u);

  const Answer back = query(OID_802_3_MULTICAST_LIST, 192);
  EXPECT_EQ(back.done, 120u);
  EXPECT_TRUE(std::equal(list.begin(), list.end(), back.bytes.begin()));

  const auto writes = writes_of(core::rid::kMulticastList);
  ASSERT_EQ(writes.size(), 1u);
  std::vector<std::uint8_t> sent;
  for (auto w : writes[0]) sent.insert(sent.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)});
  EXPECT_EQ(sent, std::vector<std::uint8_t>(list.begin(), list.begin() + 96));
}

TEST_F(StandardRequestsTest, WithAllMulticastTheListStaysInTheDriver) {
  ASSERT_EQ(set(OID_GEN_CURRENT_PACKET_FILTER, le32(0x05)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set(OID_802_3_MULTICAST_LIST, addresses(3)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().multicast_count, 3u);
  EXPECT_TRUE(writes_of(core::rid::kMulticastList).empty());
}

TEST_F(StandardRequestsTest, LookaheadAboveTheFrameSizeIsRefused) {
  const Answer a = set(OID_GEN_CURRENT_LOOKAHEAD, le32(1501));
  EXPECT_EQ(a.status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(a.done, 0u);
  EXPECT_EQ(query_u32(OID_GEN_CURRENT_LOOKAHEAD), 1500u);
  EXPECT_EQ(set(OID_GEN_CURRENT_LOOKAHEAD, le32(256)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(query_u32(OID_GEN_CURRENT_LOOKAHEAD), 256u);
}

TEST_F(StandardRequestsTest, ANewCurrentAddressReachesTheAdapterAcrossDisableAndEnable) {
  const std::vector<std::uint8_t> address{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const auto disables = commands(core::cmd::kDisable);
  const auto enables = commands(core::cmd::kEnable);
  EXPECT_EQ(set(OID_802_3_CURRENT_ADDRESS, address).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(written(core::rid::kStationAddress), (std::vector<std::uint16_t>{0x1102, 0x3322, 0x5544}));
  EXPECT_EQ(commands(core::cmd::kDisable), disables + 1);
  EXPECT_EQ(commands(core::cmd::kEnable), enables + 1);
  EXPECT_EQ(firmware.interrupt_enable(), core::kInterruptMask);
  EXPECT_EQ(query(OID_802_3_CURRENT_ADDRESS, 6).bytes, address);
  EXPECT_EQ(query(OID_802_3_PERMANENT_ADDRESS, 6).bytes,
            std::vector<std::uint8_t>(sim::MacFirmware::kPermanentAddress.begin(),
                                      sim::MacFirmware::kPermanentAddress.end()));

  // The address survives a reset as the configured one.
  EXPECT_EQ(set(OID_PRIV_RESET, {}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(query(OID_802_3_CURRENT_ADDRESS, 6).bytes, address);
}

TEST_F(StandardRequestsTest, AGroupAddressIsNoStationAddress) {
  const Answer a = set(OID_802_3_CURRENT_ADDRESS, {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01});
  EXPECT_EQ(a.status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(set(OID_802_3_CURRENT_ADDRESS, {0x02, 0, 0, 0, 0}).needed, 6u);
  EXPECT_EQ(adapter().current_address, adapter().permanent_address);
}

TEST_F(StandardRequestsTest, QueryPowerDisablesTheAdapterAndStopsTheTick) {
  EXPECT_EQ(query(OID_PNP_QUERY_POWER, 0).status, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(firmware.port_enabled());
  EXPECT_EQ(firmware.interrupt_enable(), 0u);
  EXPECT_EQ(host.queued_timers(id), 0u);
}

TEST_F(StandardRequestsTest, PowerLeavesAndReturns) {
  EXPECT_EQ(set(OID_PNP_SET_POWER, {4, 0, 0}).needed, 4u);

  const auto initialises = commands(core::cmd::kInitialise);
  EXPECT_EQ(set(OID_PNP_SET_POWER, le32(3)).status, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(firmware.port_enabled());
  EXPECT_EQ(commands(core::cmd::kInitialise), initialises + 1);
  EXPECT_EQ(host.queued_timers(id), 0u);
  EXPECT_EQ(adapter().link_state, core::link::kDown);

  EXPECT_EQ(set(OID_PNP_SET_POWER, le32(1)).status, NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(firmware.port_enabled());
  EXPECT_EQ(host.queued_timers(id), 1u);
}

TEST_F(StandardRequestsTest, StatisticsAreSumsOfTheCountersBlock) {
  auto& counters = adapter().statistics;
  for (std::size_t i = 0; i < counters.size(); ++i) counters[i] = static_cast<std::uint32_t>(100 + i);
  const struct {
    NDIS_OID oid;
    std::uint32_t value;
  } cases[] = {
      {OID_GEN_XMIT_OK, 100 + 101},   {OID_GEN_RCV_OK, 110 + 111},           {OID_GEN_XMIT_ERROR, 108 + 109},
      {OID_GEN_RCV_ERROR, 115},       {OID_GEN_RCV_NO_BUFFER, 116},          {OID_802_3_XMIT_ONE_COLLISION, 106},
      {OID_802_3_XMIT_MORE_COLLISIONS, 107}, {OID_802_3_RCV_ERROR_ALIGNMENT, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(query_u32(c.oid), c.value) << core::oid_name(c.oid);
}

TEST_F(StandardRequestsTest, VendorAndDriverIdentity) {
  const Answer desc = query(OID_GEN_VENDOR_DESCRIPTION, 64);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(desc.bytes.data())), "Corvane Quillon Wireless LAN PC Card");
  EXPECT_EQ(desc.done, 37u);
  const Answer version = query(OID_GEN_DRIVER_VERSION, 2);
  EXPECT_EQ(version.bytes, (std::vector<std::uint8_t>{0x00, 0x05}));
}

TEST_F(StandardRequestsTest, MediaConnectStatusFollowsTheReportedMedia) {
  // Infrastructure starts disconnected until its association.
  EXPECT_EQ(query_u32(OID_GEN_MEDIA_CONNECT_STATUS), 1u);
  adapter().disconnect_reported = 0;
  EXPECT_EQ(query_u32(OID_GEN_MEDIA_CONNECT_STATUS), 0u);
}

class PhysicalMediumTest : public RequestRig {};

TEST_F(PhysicalMediumTest, WirelessOnlyForNewFirmwareOnAVersionAboveFiveZero) {
  auto& globals = pccard::driver_globals();
  const struct {
    std::uint16_t level;
    std::uint16_t minor;
    std::uint32_t medium;
  } cases[] = {{6, 1, 0}, {7, 0, 0}, {7, 1, 1}, {8, 1, 1}};
  for (const auto& c : cases) {
    firmware.set_record(core::rid::kFirmwareLevel, {0x001F, 0x0001, 0x0001, 0x0007, c.level});
    ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
    globals.ndis_minor = c.minor;
    EXPECT_EQ(query_u32(OID_GEN_PHYSICAL_MEDIUM), c.medium) << "level " << c.level << " minor " << c.minor;
    globals.ndis_minor = 0;
    host.halt(id);
  }
}

}  // namespace
}  // namespace pccard_test
