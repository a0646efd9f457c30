// The driver on the simulated air: what access points and ad hoc peers send
// reaches the stack as the Ethernet frames they meant.
#include "drivers/pccard/tests/air_events_rig.h"
#include "sim/air/air.h"

namespace pccard_test {
namespace {

class AirReceiveTest : public AirEventsRig {
 protected:
  std::vector<std::uint8_t> header_of(const sim::EthernetFrame& f) const {
    std::vector<std::uint8_t> h(core::kEthernetHeaderBytes);
    std::copy(f.destination.begin(), f.destination.end(), h.begin());
    std::copy(f.source.begin(), f.source.end(), h.begin() + 6);
    h[12] = static_cast<std::uint8_t>(f.type_or_length >> 8);
    h[13] = static_cast<std::uint8_t>(f.type_or_length);
    return h;
  }

  void expect_arrives(sim::Air::Id ap, const sim::EthernetFrame& f) {
    const auto before = indications().size();
    air.send_from_ap(ap, f);
    run_seconds(0.1);
    ASSERT_EQ(indications().size(), before + 1);
    EXPECT_EQ(indications().back().header, header_of(f));
    EXPECT_EQ(indications().back().lookahead, f.payload);
  }

  static sim::EthernetFrame frame(std::uint16_t type_or_length, std::size_t size, const sim::dot11::Address& from) {
    sim::EthernetFrame f;
    f.destination = kOwnAddress;
    f.source = from;
    f.type_or_length = type_or_length;
    f.payload.resize(size);
    for (std::size_t i = 0; i < size; ++i) f.payload[i] = static_cast<std::uint8_t>(i * 7);
    if (type_or_length <= 1500) f.type_or_length = static_cast<std::uint16_t>(size);
    return f;
  }

  sim::Air air{loop, firmware};
};

TEST_F(AirReceiveTest, FramesFromBehindTheAccessPointReachTheStackAsSent) {
  sim::AccessPointConfig config;
  const auto ap = air.add_access_point(config);
  ASSERT_EQ(initialize({{"NetworkType", "1"}, {"SSID", config.ssid}}), NDIS_STATUS_SUCCESS);
  run_seconds(3);
  ASSERT_EQ(statuses(), std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_CONNECT});
  EXPECT_EQ(adapter().current_bssid, config.bssid);
  adapter().packet_filter = core::packet_type::kDirected | core::packet_type::kBroadcast;

  expect_arrives(ap, frame(0x0800, 300, config.host_mac));
  expect_arrives(ap, frame(0x8137, 120, config.host_mac));
  expect_arrives(ap, frame(0x80F3, 60, config.host_mac));
  expect_arrives(ap, frame(0, 90, config.host_mac));
  expect_arrives(ap, frame(0x0806, 1500, config.host_mac));
}

TEST_F(AirReceiveTest, FramesTheDriverDecryptsArriveInTheClear) {
  sim::AccessPointConfig config;
  config.privacy = true;
  config.keys[0] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  const auto ap = air.add_access_point(config);
  ASSERT_EQ(initialize({{"NetworkType", "1"}, {"SSID", config.ssid}, {"WepReq", "1"}, {"DefaultKeys", "0A1B2C3D4E"}}),
            NDIS_STATUS_SUCCESS);
  run_seconds(3);
  ASSERT_EQ(statuses(), std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_CONNECT});
  adapter().packet_filter = core::packet_type::kDirected;
  expect_arrives(ap, frame(0x0800, 400, config.host_mac));
  EXPECT_EQ(adapter().receive.decrypt_failures, 0u);
}

TEST_F(AirReceiveTest, TheDriverJoinsAnAdHocPeerItScannedAndHearsItsBeacons) {
  sim::AdhocPeerConfig peer;
  air.add_peer(peer);
  ASSERT_EQ(initialize({{"NetworkType", "0"}, {"IBSSInDriver", "1"}, {"SSID", peer.ssid}}), NDIS_STATUS_SUCCESS);
  run_seconds(3);
  EXPECT_EQ(written(core::rid::kIbssBssid), address_words(peer.bssid));
  EXPECT_EQ(adapter().current_bssid, peer.bssid);
  EXPECT_EQ(adapter().channel, peer.channel);
  EXPECT_EQ(adapter().link_state, core::link::kConnected);
  EXPECT_EQ(adapter().watch.peers[0].address, peer.address);
  EXPECT_EQ(adapter().watch.peers[0].rate, 22);
}

}  // namespace
}  // namespace pccard_test
