// Link status frames becoming link state and media indications.
#include "drivers/pccard/tests/air_events_rig.h"

namespace pccard_test {
namespace {

constexpr NDIS_STATUS kConnect = NDIS_STATUS_MEDIA_CONNECT;
constexpr NDIS_STATUS kDisconnect = NDIS_STATUS_MEDIA_DISCONNECT;
using Statuses = std::vector<NDIS_STATUS>;

class LinkEventsTest : public AirEventsRig {};

TEST_F(LinkEventsTest, AnAssociationIsIndicatedAtOnceAndTakesTheBssid) {
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  link_status(1, 3);
  EXPECT_EQ(statuses(), Statuses{kConnect});
  EXPECT_EQ(reports().status_completes, 1u);
  EXPECT_EQ(adapter().current_bssid, kAccessPoint);
  EXPECT_EQ(adapter().disconnect_reported, 0u);
}

TEST_F(LinkEventsTest, ALinkUpCompletesAPendingResetAtTheNextTick) {
  ASSERT_EQ(initialize({{"NetworkType", "1"}}), NDIS_STATUS_SUCCESS);
  run_seconds(0.3);
  ASSERT_EQ(host.reset(id), NDIS_STATUS_PENDING);
  link_status(1, 3);
  run_seconds(1.0);
  EXPECT_EQ(reports().reset_completions, std::vector<NDIS_STATUS>{NDIS_STATUS_SUCCESS});
}

TEST_F(LinkEventsTest, ALossWhileSearchingIsReportedFiveSecondsLater) {
  associate();
  run_seconds(0.5);
  link_status(4, 2);
  EXPECT_EQ(adapter().link_state, core::link::kSearching);
  run_seconds(3.9);
  EXPECT_EQ(statuses(), Statuses{kConnect});
  run_seconds(1.2);
  EXPECT_EQ(statuses(), (Statuses{kConnect, kDisconnect}));
  EXPECT_EQ(reports().status_completes, 2u);
}

TEST_F(LinkEventsTest, ALossThatReturnsWithinFiveSecondsIsNeverIndicated) {
  associate();
  link_status(4, 2);
  run_seconds(3);
  link_status(5, 3);
  run_seconds(10);
  EXPECT_EQ(statuses(), Statuses{kConnect});
  EXPECT_EQ(adapter().link_state, core::link::kConnected);
}

TEST_F(LinkEventsTest, BackInRangeAfterAReportedLossIsIndicatedOneTickLater) {
  associate();
  run_seconds(0.5);
  link_status(4, 2);
  run_seconds(6);
  ASSERT_EQ(statuses(), (Statuses{kConnect, kDisconnect}));
  link_status(5, 3);
  EXPECT_EQ(statuses(), (Statuses{kConnect, kDisconnect}));
  run_seconds(1.0);
  EXPECT_EQ(statuses(), (Statuses{kConnect, kDisconnect, kConnect}));
  run_seconds(5);
  EXPECT_EQ(statuses().size(), 3u);
}

TEST_F(LinkEventsTest, ASecondLossWhileSearchingDoesNotRestartTheDelay) {
  associate();
  run_seconds(0.5);
  link_status(4, 2);
  run_seconds(3);
  link_status(4, 5);
  run_seconds(2.2);
  EXPECT_EQ(statuses(), (Statuses{kConnect, kDisconnect}));
}

TEST_F(LinkEventsTest, ALossOutOfRangeOrWithAnUnreadablePortStatusIsReportedAtOnce) {
  associate();
  link_status(4, 0);
  EXPECT_EQ(adapter().link_state, core::link::kStartedOrOutOfRange);
  EXPECT_EQ(statuses(), (Statuses{kConnect, kDisconnect}));

  link_status(1, 4);
  firmware.remove_record(core::rid::kPortStatus);
  deliver_information(core::info::kLinkStatus, {2});
  EXPECT_EQ(adapter().link_state, core::link::kDown);
  EXPECT_EQ(statuses(), (Statuses{kConnect, kDisconnect, kConnect, kDisconnect}));
}

TEST_F(LinkEventsTest, ADisconnectThatComesBackIsToldAsAFreshConnect) {
  associate();
  link_status(2, 2);
  link_status(1, 3);
  // The stack hears connect again, so it renews what depends on the network.
  EXPECT_EQ(statuses(), (Statuses{kConnect, kConnect}));
  run_seconds(10);
  EXPECT_EQ(statuses().size(), 2u);
}

TEST_F(LinkEventsTest, AdHocModesCountAsConnectedWhateverThePortSays) {
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  firmware.set_record(core::rid::kPortStatus, {0});
  deliver_information(core::info::kLinkStatus, {4});
  EXPECT_TRUE(statuses().empty());
  EXPECT_EQ(adapter().disconnect_reported, 0u);
}

}  // namespace
}  // namespace pccard_test
