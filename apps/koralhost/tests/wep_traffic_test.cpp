// An adapter on either bus, under its own driver, associates with a WEP
// access point whose key its keywords spell, resolves and pings the host
// behind it through the driver's send and receive paths, and the capture of
// the air is what a packet analyser opens with that key, and with no other.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "apps/koralhost/air_setup.h"
#include "apps/koralhost/ping_session.h"
#include "drivers/core/receive/packet_filter.h"
#include "drivers/core/requests/oids.h"
#include "platform/testing/command_output.h"
#include "platform/testing/scratch_dir.h"
#include "sim/adapter/simulated_adapter.h"

namespace {

using namespace std::chrono_literals;

struct WepTraffic : ::testing::TestWithParam<sim::AdapterBus> {
  platform::VirtualLoop loop;
  sim::AdapterHost system{loop, GetParam()};
  sim::SimulatedAdapter device{system};
  koral_testing::ScratchDir scratch;
  std::string capture = (scratch / "air.pcap").string();
  std::ostringstream said;
  std::unique_ptr<koralhost::PingSession> pings;

  // ICMP types of the frames tshark opens with `key`, one a line.
  std::string icmp_opened_with(const std::string& key) {
    return koral_testing::command_output("tshark -n -r '" + capture +
                                         "' -o wlan.enable_decryption:TRUE -o 'uat:80211_keys:\"wep\",\"" + key +
                                         "\"' -Y icmp -T fields -e icmp.type 2>/dev/null");
  }
};

TEST_P(WepTraffic, PingsGoThroughAndAPacketAnalyserOpensThemWithTheKeyOnly) {
  const platform::KeywordStore keywords =
      sim::keyword_store({{"SSID", "lab"}, {"WepReq", "1"}, {"DefaultKeys", "0F1E2D3C4B"}});
  const sim::Air::Id ap = device.add_access_point({}, keywords);
  const sim::AccessPointConfig& ap_config = device.air().access_point(ap);
  ASSERT_TRUE(ap_config.privacy);
  ASSERT_TRUE(device.capture_to(capture, 1000));
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  koralhost::route_reports(system.ndis(), pings);
  const auto init = device.initialize(keywords);
  ASSERT_EQ(init.status, NDIS_STATUS_SUCCESS);
  std::uint32_t filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
  ASSERT_EQ(device.request(true, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter).status, NDIS_STATUS_SUCCESS);
  pings = std::make_unique<koralhost::PingSession>(loop, system.ndis(), init.id, koralhost::kStationIp,
                                                   ap_config.host_ip, 3, said);
  device.run_for(4s);

  const koralhost::PingCounts& counts = pings->counts();
  EXPECT_EQ(counts.arp_replies, 1u) << said.str();
  EXPECT_EQ(counts.echo_requests, 3u);
  EXPECT_EQ(counts.echo_replies, 3u) << said.str();
  EXPECT_EQ(counts.completed, counts.sent) << "every packet completed";
  EXPECT_EQ(pings->outstanding(), 0u);
  EXPECT_EQ(device.air().counters().wep_failures, 0u);
  EXPECT_EQ(device.air().counters().refused_unencrypted, 0u);
  // The report counts what the access point took in, though the air keeps no log of it.
  std::array<std::uint16_t, 32> statistics{};
  device.with_firmware([&](sim::MacFirmware& firmware) { statistics = firmware.statistics(); });
  const std::string report = koralhost::describe_traffic(counts, device.context(), statistics, device.air(), ap);
  EXPECT_NE(report.find("access point    4 frames taken in, 0 undecryptable"), std::string::npos) << report;
  device.halt();
  EXPECT_TRUE(system.ndis().reports(init.id).left_behind.empty());
  ASSERT_TRUE(device.capture()->flush());

  if (std::system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tshark on this machine";
  EXPECT_EQ(icmp_opened_with("0f1e2d3c4b"), "8\n0\n8\n0\n8\n0\n") << "three requests, three replies";
  EXPECT_EQ(icmp_opened_with("0102030405"), "") << "another key opens nothing";
  EXPECT_EQ(koral_testing::command_output("tshark -n -r '" + capture + "' -Y icmp 2>/dev/null"), "")
      << "the frames went sealed";
}

INSTANTIATE_TEST_SUITE_P(Buses, WepTraffic, ::testing::Values(sim::AdapterBus::PcCard, sim::AdapterBus::Usb),
                         [](const auto& info) { return info.param == sim::AdapterBus::Usb ? "Usb" : "PcCard"; });

}  // namespace
