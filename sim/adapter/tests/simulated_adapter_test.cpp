// The shared simulated adapter on either bus, on the virtual clock: brought
// up under its driver, associated with the access point its keywords ask
// for, asked for a record (which the USB driver pends), halted clean.
#include "sim/adapter/simulated_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The adapter calls itself what it is, unless its keywords say otherwise.
TEST_P(OnBus, TheVendorDescriptionNamesTheAdapterOnItsBus) {
  ASSERT_EQ(system.load_driver(), NDIS_STATUS_SUCCESS);
  const auto description = [&] {
    Bytes buffer(80, 0);
    const auto r = device.request(false, OID_GEN_VENDOR_DESCRIPTION, buffer.data(), static_cast<unsigned>(buffer.size()));
    EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
    return std::string(reinterpret_cast<const char*>(buffer.data()));
  };
  ASSERT_EQ(device.initialize({}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(description(), GetParam() == sim::AdapterBus::Usb ? "Corvane Quillon Wireless LAN USB Adapter"
                                                              : "Corvane Quillon Wireless LAN PC Card");
  EXPECT_EQ(description(), sim::adapter_description(GetParam()));
  device.halt();
  ASSERT_EQ(device.initialize(keywords({{"VendorDesc", "Lab adapter"}})).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(description(), "Lab adapter");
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

}  // namespace
