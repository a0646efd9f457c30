// The ad hoc network the driver runs itself: scan, join or start, beacons.
#include "drivers/core/link/ibss_selection.h"
#include "drivers/pccard/tests/air_events_rig.h"

namespace pccard_test {
namespace {

using core::test::ScanEntrySetup;
using platform::ErrorLogEntry;

const core::MacAddress kNetworkA = {0x02, 0xAA, 0, 0, 0, 0x0A};
const core::MacAddress kNetworkB = {0x02, 0xBB, 0, 0, 0, 0x0B};
const core::MacAddress kSecondPeer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};

std::vector<std::uint8_t> beacon_body(std::string_view ssid, std::vector<std::uint8_t> rates,
                                      std::uint16_t capability = 0x0022) {
  // Timestamp, beacon interval, capability, then the name and rate elements.
  std::vector<std::uint8_t> b;
  b.reserve(16 + ssid.size() + rates.size());
  b.resize(8, 0);
  for (std::uint8_t v : {std::uint8_t{100}, std::uint8_t{0}, static_cast<std::uint8_t>(capability),
                         static_cast<std::uint8_t>(capability >> 8)}) {
    b.push_back(v);
  }
  b.push_back(0);
  b.push_back(static_cast<std::uint8_t>(ssid.size()));
  b.insert(b.end(), ssid.begin(), ssid.end());
  b.push_back(1);
  b.push_back(static_cast<std::uint8_t>(rates.size()));
  b.insert(b.end(), rates.begin(), rates.end());
  return b;
}

class DriverIbssTest : public AirEventsRig {
 protected:
  void start(Keywords extra = {}) {
    Keywords k = {{"NetworkType", "0"}, {"IBSSInDriver", "1"}, {"SSID", "adhoc"}};
    k.insert(k.end(), extra.begin(), extra.end());
    ASSERT_EQ(initialize(k), NDIS_STATUS_SUCCESS);
  }

  void scan(const std::vector<ScanEntrySetup>& entries) {
    deliver_information(core::info::kScanResultsWithRates, core::test::scan_result_words(entries));
  }

  void beacon(const core::MacAddress& from, const core::MacAddress& bssid, std::string_view ssid,
              std::vector<std::uint8_t> rates, std::uint16_t capability = 0x0022) {
    core::test::ReceivedFrameSetup f;
    f.frame_control = core::frame_control::kBeacon;
    f.address1 = kAllStations;
    f.address2 = from;
    f.address3 = bssid;
    f.payload = beacon_body(ssid, std::move(rates), capability);
    deliver(f);
  }

  core::MacAddress own_bssid() const {
    return core::own_ibss_bssid(sim::MacFirmware::kPermanentAddress, "adhoc");
  }

  bool logged(std::vector<std::uint32_t> values) const {
    const ErrorLogEntry wanted{NDIS_ERROR_CODE_HARDWARE_FAILURE, std::move(values)};
    return std::find(error_log().begin(), error_log().end(), wanted) != error_log().end();
  }
};

TEST_F(DriverIbssTest, TheStrongestMatchingNetworkIsJoined) {
  start({{"TxRate", "7"}});
  ScanEntrySetup other_name;
  other_name.ssid = "elsewhere";
  other_name.signal = 90;
  ScanEntrySetup weak;
  weak.bssid = kNetworkA;
  weak.signal = 30;
  weak.channel = 3;
  ScanEntrySetup strong;
  strong.bssid = kNetworkB;
  strong.signal = 50;
  strong.channel = 6;
  strong.beacon_interval = 200;
  strong.rates = {0x82, 0x84, 0x0B, 0x16};
  scan({other_name, strong, weak});

  EXPECT_EQ(written(core::rid::kIbssBssid), address_words(kNetworkB));
  EXPECT_EQ(written(core::rid::kOwnChannel), std::vector<std::uint16_t>{6});
  EXPECT_EQ(written(core::rid::kBeaconInterval), std::vector<std::uint16_t>{200});
  EXPECT_EQ(written(core::rid::kBasicRates), std::vector<std::uint16_t>{0x3});
  EXPECT_EQ(written(core::rid::kTxRateMask), std::vector<std::uint16_t>{0x7}) << "its rates within TxRate";
  EXPECT_EQ(written(core::rid::kSupportedRates), std::vector<std::uint16_t>{15});
  EXPECT_EQ(written(core::rid::kPortType), std::vector<std::uint16_t>{4});
  EXPECT_EQ(adapter().current_bssid, kNetworkB);
  EXPECT_EQ(adapter().channel, 6u);
  EXPECT_EQ(adapter().link_state, core::link::kStartedOrOutOfRange);
  EXPECT_TRUE(firmware.port_enabled());
  EXPECT_TRUE(error_log().empty());
}

TEST_F(DriverIbssTest, WithNoMatchingNetworkTheDriverStartsItsOwn) {
  start({{"DSChannel", "9"}, {"BeaconPeriod", "300"}, {"BasicRates", "1"}});
  ScanEntrySetup private_network;
  private_network.capability = 0x0012;
  scan({private_network});
  EXPECT_TRUE(logged({5, 5}));
  EXPECT_EQ(written(core::rid::kIbssBssid), address_words(own_bssid()));
  EXPECT_EQ(written(core::rid::kOwnChannel), std::vector<std::uint16_t>{9});
  EXPECT_EQ(written(core::rid::kBeaconInterval), std::vector<std::uint16_t>{300});
  EXPECT_EQ(written(core::rid::kBasicRates), std::vector<std::uint16_t>{1});
  EXPECT_EQ(written(core::rid::kPortType), std::vector<std::uint16_t>{4});
  EXPECT_EQ(adapter().current_bssid, own_bssid());
  EXPECT_EQ(adapter().link_state, core::link::kStartedOrOutOfRange);
  EXPECT_TRUE(firmware.port_enabled());
}

TEST_F(DriverIbssTest, ANetworkOnAChannelOutsideTheRadioIsNotJoined) {
  start({{"DSChannel", "9"}});
  ScanEntrySetup far_away;
  far_away.bssid = kNetworkA;
  far_away.channel = 200;
  far_away.beacon_interval = 0;
  far_away.signal = 90;
  scan({far_away});
  EXPECT_EQ(written(core::rid::kIbssBssid), address_words(own_bssid()));
  EXPECT_EQ(written(core::rid::kOwnChannel), std::vector<std::uint16_t>{9});
  EXPECT_EQ(written(core::rid::kBeaconInterval), std::vector<std::uint16_t>{100});
  EXPECT_EQ(adapter().channel, 9u);
}

// A beacon interval heard on the air and the one the controller is given.
class HeardBeaconInterval : public DriverIbssTest,
                            public ::testing::WithParamInterface<std::pair<std::uint16_t, std::uint16_t>> {};

TEST_P(HeardBeaconInterval, IsKeptWithinWhatTheControllerTakes) {
  start();
  ScanEntrySetup network;
  network.bssid = kNetworkB;
  network.beacon_interval = GetParam().first;
  scan({network});
  EXPECT_EQ(written(core::rid::kIbssBssid), address_words(kNetworkB));
  EXPECT_EQ(written(core::rid::kBeaconInterval), std::vector<std::uint16_t>{GetParam().second});
}

INSTANTIATE_TEST_SUITE_P(DriverIbss, HeardBeaconInterval,
                         ::testing::Values(std::pair<std::uint16_t, std::uint16_t>{0, 100}, std::pair{99, 100},
                                           std::pair{1000, 1000}, std::pair{0xFFFF, 1000}));

TEST_F(DriverIbssTest, ScanResultsOfAnOddLengthAreLoggedAndTheDriverStartsItsOwn) {
  start();
  auto words = core::test::scan_result_words({ScanEntrySetup{}});
  words.push_back(0);
  deliver_information(core::info::kScanResultsWithRates, words);
  EXPECT_TRUE(logged({5, 3}));
  EXPECT_FALSE(logged({5, 5}));
  EXPECT_EQ(written(core::rid::kIbssBssid), address_words(own_bssid()));
}

TEST_F(DriverIbssTest, AFailingStartIsLogged) {
  start();
  firmware.fail_command(core::cmd::kEnable, 0x0100);
  scan({});
  EXPECT_TRUE(logged({5, 5}));
  EXPECT_TRUE(logged({5, 6}));
}

TEST_F(DriverIbssTest, BeaconsOfOurNetworkFillThePeerTable) {
  start();
  scan({});
  const auto bssid = own_bssid();
  beacon(kPeer, bssid, "adhoc", {0x82, 0x84, 0x8B, 0x96});
  EXPECT_EQ(adapter().link_state, core::link::kConnected);
  const auto& peers = adapter().watch.peers;
  EXPECT_EQ(peers[0].in_use, 1);
  EXPECT_EQ(peers[0].address, kPeer);
  EXPECT_EQ(peers[0].short_preamble, 1);
  EXPECT_EQ(peers[0].rate, 22);
  EXPECT_EQ(peers[0].transmit_rate, 110);
  EXPECT_EQ(adapter().watch.ibss_default_rate, 110u);

  beacon(kSecondPeer, bssid, "adhoc", {0x82, 0x84, 0x0B}, 0x0002);
  EXPECT_EQ(peers[1].address, kSecondPeer);
  EXPECT_EQ(peers[1].short_preamble, 0);
  EXPECT_EQ(peers[1].rate, 11);
  EXPECT_EQ(adapter().watch.ibss_default_rate, 55u) << "the slowest peer sets the default";

  // The same sender again keeps its entry.
  beacon(kPeer, bssid, "adhoc", {0x82});
  EXPECT_EQ(peers[0].rate, 2);
  EXPECT_EQ(peers[2].in_use, 0);

  // Another network's beacons, or another name under our BSSID, are not ours.
  beacon(kNetworkA, kNetworkA, "adhoc", {0x82});
  beacon(kNetworkA, bssid, "adhocx", {0x82});
  EXPECT_EQ(peers[2].in_use, 0);
}

TEST_F(DriverIbssTest, APeerRateThisStationDoesNotKnowIsNotSentAt) {
  start();
  scan({});
  beacon(kPeer, own_bssid(), "adhoc", {0x82, 0x7F});
  const auto& peer = adapter().watch.peers[0];
  EXPECT_EQ(peer.rate, 2);
  EXPECT_EQ(peer.transmit_rate, 10) << "not 5 x 0x7F cut to a byte (123)";
  EXPECT_EQ(adapter().watch.ibss_default_rate, 10u);

  beacon(kSecondPeer, own_bssid(), "adhoc", {0x7F});
  EXPECT_EQ(adapter().watch.peers[1].transmit_rate, 0);
  EXPECT_EQ(adapter().watch.ibss_default_rate, 10u) << "a peer without a known rate sets no default";
}

TEST_F(DriverIbssTest, AFullPeerTableGivesTheOldestEntryToANewPeer) {
  start();
  scan({});
  const auto bssid = own_bssid();
  auto& peers = adapter().watch.peers;
  for (std::uint8_t i = 0; i < 16; ++i) beacon({0x02, 0, 0, 0, 1, i}, bssid, "adhoc", {0x96});
  for (std::size_t i = 0; i < peers.size(); ++i) peers[i].age = static_cast<std::uint16_t>(i == 7 ? 9 : 1);
  beacon(kPeer, bssid, "adhoc", {0x96});
  EXPECT_EQ(peers[7].address, kPeer);
  EXPECT_EQ(peers[7].age, 0);
}

TEST_F(DriverIbssTest, AFixedTxRateIsThePeersRateWithNoTransmitRateOfItsOwn) {
  start({{"TxRate", "4"}});
  scan({});
  beacon(kPeer, own_bssid(), "adhoc", {0x82, 0x84, 0x8B, 0x96});
  EXPECT_EQ(adapter().watch.peers[0].rate, 11);
  EXPECT_EQ(adapter().watch.peers[0].transmit_rate, 0);
}

TEST_F(DriverIbssTest, ASilentNetworkIsLostAndItsNextBeaconBringsItBack) {
  start();
  scan({});
  beacon(kPeer, own_bssid(), "adhoc", {0x96});
  run_seconds(21);
  EXPECT_EQ(adapter().link_state, core::link::kStartedOrOutOfRange);
  EXPECT_EQ(statuses(), std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT});
  beacon(kPeer, own_bssid(), "adhoc", {0x96});
  EXPECT_EQ(adapter().link_state, core::link::kConnected);
  EXPECT_EQ(statuses(), (std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT, NDIS_STATUS_MEDIA_CONNECT}));
  EXPECT_EQ(adapter().disconnect_reported, 0u);
}

TEST_F(DriverIbssTest, ScanResultsDoNotMoveAnInfrastructureStation) {
  ASSERT_EQ(initialize({{"NetworkType", "1"}, {"IBSSInDriver", "1"}, {"SSID", "adhoc"}}), NDIS_STATUS_SUCCESS);
  const auto records = firmware.record_log().size();
  scan({ScanEntrySetup{}});
  EXPECT_EQ(firmware.record_log().size(), records);
  EXPECT_TRUE(error_log().empty());
}

}  // namespace
}  // namespace pccard_test
