// The shared simulated adapter on either bus, on the virtual clock: brought
// up under its driver, associated with the access point its keywords ask
// for, asked for a record (which the USB driver pends), halted clean.
#include "sim/adapter/simulated_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drivers/core/hw/mac_defs.h"
#include "drivers/core/link/link_state.h"
#include "drivers/core/receive/packet_filter.h"
#include "drivers/core/requests/oids.h"
#include "platform/ndis/stack_packet.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Each test runs once per bus. The members are built in order, so the host exists before the
// adapter that uses it, and the adapter is destroyed first.
struct OnBus : ::testing::TestWithParam<sim::AdapterBus> {
  platform::VirtualLoop loop;
  sim::AdapterHost system{loop, GetParam()};
  sim::SimulatedAdapter device{system};

  platform::KeywordStore keywords(const std::vector<std::pair<std::string, std::string>>& given) {
    return sim::keyword_store(given);
  }
};

TEST_P(OnBus, BringsTheAdapterUpUnderItsDriverAndAssociates) {
  ASSERT_TRUE(device.inserted());
  const auto given = keywords({{"SSID", "lab"}});
  // An empty wish takes its SSID from the keywords, so the access point is named lab.
  const sim::Air::Id ap = device.add_access_point({}, given);
  EXPECT_EQ(device.air().access_point(ap).ssid, "lab");
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  ASSERT_NE(system.ndis().characteristics(), nullptr);
  // The minor NDIS version the driver registers with is 1 for the USB driver and 0 for the PC Card
  // driver.
  EXPECT_EQ(system.ndis().characteristics()->MinorNdisVersion, GetParam() == sim::AdapterBus::Usb ? 1 : 0);

  const auto init = device.initialize(given);
  ASSERT_EQ(init.status, NDIS_STATUS_SUCCESS);
  // The driver has taken the SSID from the keywords during initialization.
  EXPECT_EQ(device.context().ssid, "lab");
  // On the virtual clock, run_until advances in 1 ms steps and settles a USB bus between them; the
  // patience is 3 s of virtual time.
  EXPECT_TRUE(device.run_until([&] { return device.context().link_state == core::link::kConnected; }, 3s));
  EXPECT_EQ(device.air().associated_ap(), ap);
  const auto& statuses = system.ndis().reports(init.id).status_indications;
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), NDIS_STATUS_MEDIA_CONNECT), statuses.end());

  device.halt();
  EXPECT_FALSE(device.running());
  EXPECT_TRUE(system.ndis().reports(init.id).left_behind.empty());
  bool enabled = true;
  // The firmware is read through with_firmware, so a USB adapter is read the same guarded way as
  // elsewhere.
  device.with_firmware([&](sim::MacFirmware& firmware) { enabled = firmware.port_enabled(); });
  EXPECT_FALSE(enabled) << "halt disables the port";
}

// The same record answer on both buses, though the USB driver answers it
// only after the adapter's message comes back.
TEST_P(OnBus, ARecordQueryIsAnsweredWhetherOrNotTheDriverPendsIt) {
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  const auto init = device.initialize({});
  ASSERT_EQ(init.status, NDIS_STATUS_SUCCESS);
  Bytes buffer(64, 0);
  // The query names its record inside the buffer, and the answer is read back from that same
  // buffer.
  buffer[2] = 0x01;
  buffer[3] = 0xFC;  // the station address
  const auto r = device.request(false, OID_PRIV_RECORD, buffer.data(), static_cast<unsigned>(buffer.size()));
  ASSERT_EQ(r.status, NDIS_STATUS_SUCCESS);
  // Ten bytes are answered on both buses.
  ASSERT_EQ(r.done, 10u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), (Bytes{4, 0, 0x01, 0xFC, 0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C}));
  // The PC Card driver answers at once and records no completion; the USB driver pends the query
  // and completes it once.
  EXPECT_EQ(system.ndis().reports(init.id).request_completions.total(), GetParam() == sim::AdapterBus::Usb ? 1u : 0u)
      << "only the USB driver pends it";
}

// The adapter calls itself what it is, unless its keywords say otherwise.
TEST_P(OnBus, TheVendorDescriptionNamesTheAdapterOnItsBus) {
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  // Each call asks the driver again, so a change of keywords shows up after the adapter is
  // reinitialized.
  const auto description = [&] {
    Bytes buffer(80, 0);
    const auto r = device.request(false, OID_GEN_VENDOR_DESCRIPTION, buffer.data(), static_cast<unsigned>(buffer.size()));
    EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
    // The buffer starts zeroed and is read as text up to its first zero byte.
    return std::string(reinterpret_cast<const char*>(buffer.data()));
  };
  ASSERT_EQ(device.initialize({}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(description(), GetParam() == sim::AdapterBus::Usb ? "Corvane Quillon Wireless LAN USB Adapter"
                                                              : "Corvane Quillon Wireless LAN PC Card");
  // The expected text is the one initialize supplies as VendorDesc when the keywords give none.
  EXPECT_EQ(description(), sim::adapter_description(GetParam()));
  device.halt();
  // After the halt, the same adapter is initialized again with its own VendorDesc, which
  // initialize leaves in place.
  ASSERT_EQ(device.initialize(keywords({{"VendorDesc", "Lab adapter"}})).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(description(), "Lab adapter");
}

// The name generator gives each test the suffix PcCard or Usb.
INSTANTIATE_TEST_SUITE_P(Buses, OnBus, ::testing::Values(sim::AdapterBus::PcCard, sim::AdapterBus::Usb),
                         [](const auto& info) { return info.param == sim::AdapterBus::Usb ? "Usb" : "PcCard"; });

TEST(SimulatedAdapter, APcCardWhoseWindowIsTakenIsNotInserted) {
  platform::VirtualLoop loop;
  sim::AdapterHost system{loop, sim::AdapterBus::PcCard};
  // The second adapter asks for the first one's I/O base and is refused. The third uses a free
  // base and shares the second's interrupt, which does not keep it out.
  sim::SimulatedAdapter first{system, {0x300, 10}};
  sim::SimulatedAdapter second{system, {0x300, 11}};
  sim::SimulatedAdapter third{system, {0x340, 11}};
  EXPECT_TRUE(first.inserted());
  EXPECT_FALSE(second.inserted());
  EXPECT_TRUE(third.inserted());
  EXPECT_EQ(third.where(), "PC Card at I/O 0x340, interrupt 11");
}

// Adapters of one host differ in address and serial, as the driver reads
// them; adapter 0 keeps the firmware's defaults and every number gives the
// same identity each time, so keys derived from them survive a restart.
TEST(SimulatedAdapter, EachNumberedAdapterHasItsOwnStableAddressAndSerial) {
  platform::VirtualLoop loop;
  sim::AdapterHost system{loop, sim::AdapterBus::PcCard};
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  std::vector<std::unique_ptr<sim::SimulatedAdapter>> devices;
  std::vector<Bytes> addresses, serials;
  for (unsigned n = 0; n < 3; ++n) {
    // The slots lie 0x40 apart (0x300, 0x340, 0x380) with interrupts 10 to 12, so all three are
    // inserted, and n picks each identity.
    devices.push_back(std::make_unique<sim::SimulatedAdapter>(system, sim::CardSlot{0x300 + 0x40 * n, 10 + n}, n));
    auto& device = *devices.back();
    ASSERT_EQ(device.initialize({}, "\\DEVICE\\000" + std::to_string(n + 1)).status, NDIS_STATUS_SUCCESS) << n;
    Bytes address(6), serial(12);
    ASSERT_EQ(device.request(false, OID_802_3_PERMANENT_ADDRESS, address.data(), 6).status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(device.request(false, OID_PRIV_ADAPTER_SERIAL, serial.data(), 12).status, NDIS_STATUS_SUCCESS);
    // numbered(n) is called a second time to show that the identity depends only on n.
    const sim::AdapterIdentity again = sim::AdapterIdentity::numbered(n);
    EXPECT_EQ(address, Bytes(again.address.begin(), again.address.end())) << n;
    EXPECT_EQ(std::string(serial.begin(), serial.end()), again.serial) << n;
    addresses.push_back(address);
    serials.push_back(serial);
  }
  EXPECT_EQ(addresses[0], Bytes(sim::MacFirmware::kPermanentAddress.begin(), sim::MacFirmware::kPermanentAddress.end()));
  EXPECT_EQ(std::string(serials[0].begin(), serials[0].end()), "KQ0123456789");
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t b = a + 1; b < 3; ++b) {
      EXPECT_NE(addresses[a], addresses[b]) << a << " and " << b;
      EXPECT_NE(serials[a], serials[b]) << a << " and " << b;
    }
  }
  // Masking the first byte with 0x03 keeps its two low bits; 0x02 means bit 1 is set and bit 0 is
  // clear.
  EXPECT_EQ(addresses[1][0] & 0x03, 0x02) << "a locally administered unicast address";
  for (auto& d : devices) d->halt();
}

// Two adapters under their driver on one air with a WEP access point: both
// associate with their own addresses, and a frame one sends to the other
// goes sealed to the access point, which passes it on sealed to the other
// station only.
struct SharedAir : ::testing::TestWithParam<sim::AdapterBus> {
  // The shared air is declared before the adapters, so it outlives them. The numbers 0 and 1 give
  // the two adapters different identities.
  platform::VirtualLoop loop;
  sim::Air air{loop};
  sim::AdapterHost system{loop, GetParam()};
  sim::SimulatedAdapter first{system, {0x300, 10}, 0, &air};
  sim::SimulatedAdapter second{system, {0x340, 11}, 1, &air};
  // In access_point_for, a WepReq of 1 selects 5-byte keys, and the access point and both drivers
  // read the same DefaultKeys.
  platform::KeywordStore keywords =
      sim::keyword_store({{"SSID", "lab"}, {"WepReq", "1"}, {"DefaultKeys", "0F1E2D3C4B"}});
  const Bytes payload = {'f', 'r', 'o', 'm', ' ', 't', 'h', 'e', ' ', 'f', 'i', 'r', 's', 't'};

  // The first adapter sends `payload` to the second through its driver;
  // true when the second's driver indicated it (the first's never does).
  bool first_reaches_second(platform::NdisHost::AdapterId first_id, platform::NdisHost::AdapterId second_id) {
    const Bytes first_address = address_of(first);
    const Bytes second_address = address_of(second);
    EXPECT_NE(first_address, second_address);
    sim::EthernetFrame eth;
    std::copy(second_address.begin(), second_address.end(), eth.destination.begin());
    std::copy(first_address.begin(), first_address.end(), eth.source.begin());
    eth.type_or_length = sim::ethertype::kIpv4;
    eth.payload = payload;
    // The payload is padded with zeros to 64 bytes; indicated() still finds the unpadded payload
    // as a run inside the indication.
    eth.payload.resize(64, 0);
    const Bytes bytes = eth.emit();
    platform::StackPacket packet(bytes);
    platform::NdisHost& ndis = system.ndis();
    const NDIS_STATUS sent = ndis.send(first_id, *packet.get());
    // A driver may finish the send at once or pend it; both are accepted.
    EXPECT_TRUE(sent == NDIS_STATUS_SUCCESS || sent == NDIS_STATUS_PENDING) << sent;
    // The wait is capped, so a frame that never arrives shows up as false instead of a hang.
    run_until([&] { return indicated(ndis.reports(second_id), payload); });
    EXPECT_FALSE(indicated(ndis.reports(first_id), payload)) << "the sender does not hear it back";
    return indicated(ndis.reports(second_id), payload);
  }

  // Both adapters' buses kept up with the loop.
  void run_until(const std::function<bool()>& done) {
    // Each round moves the shared virtual clock 1 ms in two 500 us halves, one through each
    // adapter, so each adapter settles its own bus. The cap is 3 s.
    for (int ms = 0; ms < 3000 && !done(); ++ms) {
      first.run_for(500us);
      second.run_for(500us);
    }
  }

  // Every data frame on the air, which all went sealed.
  std::size_t sealed_data_frames() {
    std::size_t data_frames = 0;
    for (const auto& f : air.frames()) {
      // Frames that do not parse, or are not data frames, are not counted.
      const auto frame = sim::dot11::Frame::parse(f.bytes);
      if (!frame || !frame->is_data()) continue;
      ++data_frames;
      // Every counted data frame must carry the WEP bit.
      EXPECT_TRUE(frame->has(sim::dot11::fc::kWep));
    }
    return data_frames;
  }

  platform::NdisHost::AdapterId bring_up(sim::SimulatedAdapter& device, const std::string& name) {
    const auto init = device.initialize(keywords, name);
    EXPECT_EQ(init.status, NDIS_STATUS_SUCCESS);
    // The filter is set to directed and broadcast frames before any traffic is awaited.
    std::uint32_t filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
    EXPECT_EQ(device.request(true, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter).status,
              NDIS_STATUS_SUCCESS);
    return init.id;
  }

  static Bytes address_of(sim::SimulatedAdapter& device) {
    Bytes address(6);
    // The current address is used as the frame's destination and source.
    EXPECT_EQ(device.request(false, OID_802_3_CURRENT_ADDRESS, address.data(), 6).status, NDIS_STATUS_SUCCESS);
    return address;
  }

  static bool indicated(const platform::AdapterReports& reports, const Bytes& payload) {
    for (const auto& r : reports.receive_indications) {
      // Searching header and lookahead joined finds the payload wherever the indication splits it.
      Bytes seen = r.header;
      seen.insert(seen.end(), r.lookahead.begin(), r.lookahead.end());
      if (std::search(seen.begin(), seen.end(), payload.begin(), payload.end()) != seen.end()) return true;
    }
    return false;
  }
};

TEST_P(SharedAir, AFrameFromOneAdapterReachesTheOtherThroughTheAccessPointWithWep) {
  air.set_log_capacity(256);
  // The access point follows the keywords, so it has privacy and the keys the drivers derive.
  const sim::Air::Id ap = first.add_access_point({}, keywords);
  ASSERT_TRUE(air.access_point(ap).privacy);
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  const auto first_id = bring_up(first, "\\DEVICE\\0001");
  const auto second_id = bring_up(second, "\\DEVICE\\0002");
  // Both adapters must connect while the rounds advance each adapter's bus in turn.
  run_until([&] {
    return first.context().link_state == core::link::kConnected && second.context().link_state == core::link::kConnected;
  });
  EXPECT_EQ(air.associated_ap(first.station()), ap);
  EXPECT_EQ(air.associated_ap(second.station()), ap);
  EXPECT_TRUE(first_reaches_second(first_id, second_id));

  const auto& taken = air.received_by_ap(ap);
  // Exactly one data frame reached the access point: the one the first adapter sent.
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(taken.back().was_encrypted);
  EXPECT_EQ(sealed_data_frames(), 2u) << "to the access point and from it";
  EXPECT_EQ(air.counters().wep_failures, 0u);
  first.halt();
  second.halt();
}

// Two adapters in one IBSS (the second joins the cell the first started)
// hear each other directly.
TEST_P(SharedAir, TwoAdaptersInOneIbssTalkDirectly) {
  air.set_log_capacity(256);
  // NetworkType 0 is given to both drivers, and no access point is added to the air.
  keywords.set("NetworkType", "0");
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  const auto first_id = bring_up(first, "\\DEVICE\\0001");
  // Waiting for the first adapter to connect before initializing the second means the second finds
  // a cell that already exists.
  run_until([&] { return first.context().link_state == core::link::kConnected; });
  const auto second_id = bring_up(second, "\\DEVICE\\0002");
  run_until([&] { return second.context().link_state == core::link::kConnected; });
  // An equal BSSID for both stations shows that they are in one cell.
  EXPECT_EQ(air.station_bssid(first.station()), air.station_bssid(second.station()));
  EXPECT_TRUE(first_reaches_second(first_id, second_id));
  EXPECT_EQ(sealed_data_frames(), 1u) << "no access point between them";
  EXPECT_EQ(air.counters().wep_failures, 0u);
  first.halt();
  second.halt();
}

INSTANTIATE_TEST_SUITE_P(Buses, SharedAir, ::testing::Values(sim::AdapterBus::PcCard, sim::AdapterBus::Usb),
                         [](const auto& info) { return info.param == sim::AdapterBus::Usb ? "Usb" : "PcCard"; });

}  // namespace
