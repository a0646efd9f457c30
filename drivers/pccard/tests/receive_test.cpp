// Received data frames from the firmware's buffers to the stack.
#include <numeric>

#include "drivers/core/wep/wep_cipher.h"
#include "drivers/pccard/tests/air_events_rig.h"

namespace pccard_test {
namespace {

using core::test::ReceivedFrameSetup;
using core::test::snap_payload;

std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t from = 1) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

std::vector<std::uint8_t> header(const core::MacAddress& dst, const core::MacAddress& src, std::uint16_t last) {
  std::vector<std::uint8_t> h(core::kEthernetHeaderBytes);
  std::copy(dst.begin(), dst.end(), h.begin());
  std::copy(src.begin(), src.end(), h.begin() + 6);
  h[12] = static_cast<std::uint8_t>(last >> 8);
  h[13] = static_cast<std::uint8_t>(last);
  return h;
}

class ReceiveTest : public AirEventsRig {};

struct ConversionCase {
  const char* name;
  std::uint16_t status;
  std::vector<std::uint8_t> payload;
  std::uint16_t type_or_length;
  std::vector<std::uint8_t> lookahead;
};

TEST_F(ReceiveTest, FramesBecomeTheEthernetFramesTheirHeadersCallFor) {
  associate();
  const auto data = counting(64);
  const auto ipx_rfc1042 = snap_payload(0x8137, data);
  const ConversionCase cases[] = {
      {"RFC 1042 IP", core::rx_status::kRfc1042, snap_payload(0x0800, data), 0x0800, data},
      {"RFC 1042 IPX stays SNAP", core::rx_status::kRfc1042, ipx_rfc1042,
       static_cast<std::uint16_t>(ipx_rfc1042.size()), ipx_rfc1042},
      {"802.1H IPX", core::rx_status::kBridgeTunnel, snap_payload(0x8137, data, 0xF8), 0x8137, data},
      {"plain 802.3", 0, data, static_cast<std::uint16_t>(data.size()), data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = indications().size();
    const auto completes = reports().receive_completes;
    deliver(data_frame(c.payload, c.status));
    ASSERT_EQ(indications().size(), before + 1);
    const auto& got = indications().back();
    EXPECT_EQ(got.header, header(kOwnAddress, kPeer, c.type_or_length));
    EXPECT_EQ(got.lookahead, c.lookahead);
    EXPECT_EQ(got.packet_size, c.lookahead.size());
    EXPECT_EQ(reports().receive_completes, completes + 1);
  }
}

TEST_F(ReceiveTest, FramesThatAreBadForeignEmptyOrTooLongAreDroppedUnindicated) {
  associate();
  auto bad = data_frame(counting(20));
  bad.status = core::rx_status::kBadFrame;
  auto foreign = data_frame(counting(20));
  foreign.address2 = kPeer;
  auto empty = data_frame({});
  auto too_long = data_frame(counting(200));
  too_long.data_length = 1529;
  auto header_only = data_frame(snap_payload(0x0800, {}), core::rx_status::kRfc1042);
  auto short_header = data_frame({0xAA, 0xAA, 0x03}, core::rx_status::kRfc1042);
  auto largest = data_frame(snap_payload(0x0800, counting(1520)), core::rx_status::kRfc1042);
  for (const auto& f : {bad, foreign, empty, too_long, header_only, short_header}) deliver(f);
  EXPECT_TRUE(indications().empty());
  EXPECT_EQ(reports().receive_completes, 0u);
  deliver(largest);
  ASSERT_EQ(indications().size(), 1u);
  EXPECT_EQ(indications()[0].packet_size, 1520u);
}

TEST_F(ReceiveTest, ThePacketFilterAndMulticastListDecideWhatIsIndicated) {
  associate();
  const core::MacAddress listed = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  const core::MacAddress unlisted = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x02};
  adapter().multicast_list[0] = listed;
  adapter().multicast_count = 1;
  auto to = [&](const core::MacAddress& destination) {
    auto f = data_frame(counting(30));
    f.destination = destination;
    return f;
  };
  auto indicated = [&](std::uint32_t filter, const core::MacAddress& destination) {
    adapter().packet_filter = filter;
    const auto before = indications().size();
    deliver(to(destination));
    return indications().size() == before + 1;
  };
  using namespace core::packet_type;
  EXPECT_TRUE(indicated(kDirected, kOwnAddress));
  EXPECT_FALSE(indicated(kDirected, kPeer));
  EXPECT_FALSE(indicated(kDirected, kAllStations));
  EXPECT_TRUE(indicated(kBroadcast, kAllStations));
  EXPECT_TRUE(indicated(kMulticast, listed));
  EXPECT_FALSE(indicated(kMulticast, unlisted));
  EXPECT_TRUE(indicated(kAllMulticast, unlisted));
  EXPECT_TRUE(indicated(kPromiscuous, kPeer));
  // A count beyond the list's room reads nothing past it.
  adapter().multicast_count = 1000;
  EXPECT_TRUE(indicated(kMulticast, listed));
}

TEST_F(ReceiveTest, TransferDataCopiesFromTheIndicatedFrameIntoThePacketBuffers) {
  associate();
  const auto data = counting(100);
  std::array<std::uint8_t, 7> first{};
  std::array<std::uint8_t, 50> second{};
  const std::array<NdisPacket::Buffer, 2> buffers = {
      NdisPacket::Buffer{nullptr, first.size(), first.data()}, NdisPacket::Buffer{nullptr, second.size(), second.data()}};
  NdisPacket packet;
  packet.buffers = buffers.data();
  packet.buffer_count = buffers.size();
  std::vector<std::pair<NDIS_STATUS, unsigned>> results;
  host.on_receive([&](platform::NdisHost::AdapterId a, const platform::ReceiveIndication&) {
    unsigned transferred = 0;
    results.emplace_back(host.transfer_data(a, packet, 90, 11, &transferred), transferred);
    results.emplace_back(host.transfer_data(a, packet, 10, 90, &transferred), transferred);
  });
  deliver(data_frame(snap_payload(0x0800, data), core::rx_status::kRfc1042));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], std::make_pair(NDIS_STATUS_FAILURE, 0u)) << "runs one byte past the frame";
  EXPECT_EQ(results[1], std::make_pair(NDIS_STATUS_SUCCESS, 57u)) << "as much as the buffers hold";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin() + 10));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), data.begin() + 17));
}

TEST_F(ReceiveTest, EachFrameCostsOneDescriptorReadAndOnePayloadRead) {
  associate();
  auto selects = [&] { return card.writes(core::reg::kSelect0) + card.writes(core::reg::kSelect1); };
  const auto before = selects();
  deliver(data_frame(snap_payload(0x0800, counting(1000)), core::rx_status::kRfc1042));
  ASSERT_EQ(indications().size(), 1u);
  EXPECT_EQ(selects() - before, 2u);
}

TEST_F(ReceiveTest, AFrameOfTheFirmwareAdHocNetworkMakesTheLinkConnected) {
  firmware.set_record(core::rid::kCurrentBssid, address_words(kAccessPoint));
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(adapter().link_state, core::link::kStartedOrOutOfRange);
  adapter().packet_filter = core::packet_type::kDirected;
  auto f = data_frame(counting(20));
  f.frame_control = core::frame_control::kDataType;
  f.address2 = kPeer;
  f.address3 = kAccessPoint;
  deliver(f);
  EXPECT_EQ(indications().size(), 1u);
  EXPECT_EQ(adapter().link_state, core::link::kConnected);
}

TEST_F(ReceiveTest, AfterDeadAdapterEventsNoFrameIsReadAnyMore) {
  associate();
  ASSERT_TRUE(firmware.deliver_frame(core::test::received_frame_bytes(data_frame(counting(20)))));
  firmware.raise_events(0x0800);
  serve();
  EXPECT_TRUE(adapter().device_gone());
  EXPECT_TRUE(indications().empty());
  deliver(data_frame(counting(20)));
  EXPECT_TRUE(indications().empty());
}

// WEP frames that the driver decrypts itself: keys from DefaultKeys.
class DriverDecryptionTest : public AirEventsRig {
 protected:
  void SetUp() override {
    associate({{"WepReq", "1"}, {"DefaultKeys", "0A1B2C3D4E" "1122334455" "5566778899" "99AABBCCDD"}});
  }

  ReceivedFrameSetup encrypted(const std::vector<std::uint8_t>& plaintext, std::uint16_t sequence_control = 0,
                              bool more = false) {
    std::vector<std::uint8_t> body(plaintext.size() + core::wep_overhead_bytes);
    const std::array<std::uint8_t, 3> iv = {0x01, 0x02, static_cast<std::uint8_t>(sequence_control)};
    core::Rc4ScheduleCache cache;
    core::wep_encrypt(cache, iv, core::wep_key_id_byte(1), key, plaintext, body);
    auto f = data_frame(body);
    f.frame_control |= core::frame_control::kWep;
    if (more) f.frame_control |= core::frame_control::kMoreFragments;
    f.sequence_control = sequence_control;
    return f;
  }

  const std::array<std::uint8_t, 5> key = {0x11, 0x22, 0x33, 0x44, 0x55};
};

TEST_F(DriverDecryptionTest, AnEncryptedFrameIsIndicatedInTheClear) {
  const auto data = counting(80);
  deliver(encrypted(snap_payload(0x0800, data)));
  ASSERT_EQ(indications().size(), 1u);
  EXPECT_EQ(indications()[0].header, header(kOwnAddress, kPeer, 0x0800));
  EXPECT_EQ(indications()[0].lookahead, data);
}

TEST_F(DriverDecryptionTest, ABadIcvIsDroppedAndCountedAndTheStatisticsFrameKeepsOurCount) {
  auto f = encrypted(snap_payload(0x0800, counting(80)));
  f.payload[20] ^= 0x40;
  deliver(f);
  deliver(f);
  EXPECT_TRUE(indications().empty());
  EXPECT_EQ(adapter().statistics[18], 2u);

  std::vector<std::uint16_t> counters(32);
  std::iota(counters.begin(), counters.end(), std::uint16_t{1000});
  deliver_information(core::info::kStatistics, counters);
  deliver_information(core::info::kStatistics, counters);
  EXPECT_EQ(adapter().statistics[0], 2000u);
  EXPECT_EQ(adapter().statistics[31], 2062u);
  EXPECT_EQ(adapter().statistics[18], 2u);
}

TEST_F(DriverDecryptionTest, FragmentsAreJoinedAndOneOutOfSequenceIsDropped) {
  const auto data = counting(150);
  const auto plain = snap_payload(0x0806, data);
  const std::vector<std::uint8_t> p1(plain.begin(), plain.begin() + 60);
  const std::vector<std::uint8_t> p2(plain.begin() + 60, plain.end());
  deliver(encrypted(p1, 0x0420, true));
  deliver(encrypted(p2, 0x0422, false));
  EXPECT_TRUE(indications().empty());
  deliver(encrypted(p2, 0x0421, false));
  ASSERT_EQ(indications().size(), 1u);
  EXPECT_EQ(indications()[0].header, header(kOwnAddress, kPeer, 0x0806));
  EXPECT_EQ(indications()[0].lookahead, data);
}

TEST_F(DriverDecryptionTest, UnencryptedFramesAreExcludedExceptKeyExchange) {
  deliver(data_frame(snap_payload(0x0800, counting(40)), core::rx_status::kRfc1042));
  EXPECT_TRUE(indications().empty());
  deliver(data_frame(snap_payload(0x888E, counting(40)), core::rx_status::kRfc1042));
  ASSERT_EQ(indications().size(), 1u);
  EXPECT_EQ(indications()[0].header, header(kOwnAddress, kPeer, 0x888E));
}

}  // namespace
}  // namespace pccard_test
