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
#include "drivers/core/requests/oids.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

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
  const sim::Air::Id ap = device.add_access_point({}, given);
  EXPECT_EQ(device.air().access_point(ap).ssid, "lab");
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  ASSERT_NE(system.ndis().characteristics(), nullptr);
  EXPECT_EQ(system.ndis().characteristics()->MinorNdisVersion, GetParam() == sim::AdapterBus::Usb ? 1 : 0);

  const auto init = device.initialize(given);
  ASSERT_EQ(init.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(device.context().ssid, "lab");
  EXPECT_TRUE(device.run_until([&] { return device.context().link_state == core::link::kConnected; }, 3s));
  EXPECT_EQ(device.air().associated_ap(), ap);
  const auto& statuses = system.ndis().reports(init.id).status_indications;
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), NDIS_STATUS_MEDIA_CONNECT), statuses.end());

  device.halt();
  EXPECT_FALSE(device.running());
  EXPECT_TRUE(system.ndis().reports(init.id).left_behind.empty());
  bool enabled = true;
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
  buffer[2] = 0x01;
  buffer[3] = 0xFC;  // the station address
  const auto r = device.request(false, OID_PRIV_RECORD, buffer.data(), static_cast<unsigned>(buffer.size()));
  ASSERT_EQ(r.status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(r.done, 10u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), (Bytes{4, 0, 0x01, 0xFC, 0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C}));
  EXPECT_EQ(system.ndis().reports(init.id).request_completions.total(), GetParam() == sim::AdapterBus::Usb ? 1u : 0u)
      << "only the USB driver pends it";
}

INSTANTIATE_TEST_SUITE_P(Buses, OnBus, ::testing::Values(sim::AdapterBus::PcCard, sim::AdapterBus::Usb),
                         [](const auto& info) { return info.param == sim::AdapterBus::Usb ? "Usb" : "PcCard"; });

TEST(SimulatedAdapter, APcCardWhoseWindowIsTakenIsNotInserted) {
  platform::VirtualLoop loop;
  sim::AdapterHost system{loop, sim::AdapterBus::PcCard};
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
    devices.push_back(std::make_unique<sim::SimulatedAdapter>(system, sim::CardSlot{0x300 + 0x40 * n, 10 + n}, n));
    auto& device = *devices.back();
    ASSERT_EQ(device.initialize({}, "\\DEVICE\\000" + std::to_string(n + 1)).status, NDIS_STATUS_SUCCESS) << n;
    Bytes address(6), serial(12);
    ASSERT_EQ(device.request(false, OID_802_3_PERMANENT_ADDRESS, address.data(), 6).status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(device.request(false, OID_PRIV_ADAPTER_SERIAL, serial.data(), 12).status, NDIS_STATUS_SUCCESS);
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
  EXPECT_EQ(addresses[1][0] & 0x03, 0x02) << "a locally administered unicast address";
  for (auto& d : devices) d->halt();
}

}  // namespace
