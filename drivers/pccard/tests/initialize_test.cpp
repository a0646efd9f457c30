// Initialise and halt: what a started adapter knows, how a bad medium,
// resource list or configuration fails, and that every failure gives back
// what was built.
#include "drivers/pccard/event_work.h"
#include "drivers/pccard/tests/pccard_rig.h"

namespace pccard_test {
namespace {

using platform::ErrorLogEntry;

class InitializeTest : public PcCardRig {};

TEST_F(InitializeTest, BringsUpTheAdapterWithWhatTheFirmwareTellsIt) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  core::AdapterContext& a = adapter();
  const core::MacAddress card_address{0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C};
  EXPECT_EQ(a.permanent_address, card_address);
  EXPECT_EQ(a.current_address, card_address);
  EXPECT_EQ(a.firmware_identity, "QUILLON STA");
  EXPECT_EQ(a.firmware_version, 0x02010703u);  // 1.7.3 with extension 2
  EXPECT_EQ(a.channel_mask, 0x7FF);
  EXPECT_EQ(a.regulatory_domain, 0x10);
  EXPECT_EQ(a.phy_type, 2);
  EXPECT_EQ(std::string(a.serial.begin(), a.serial.end()), "KQ0123456789");
  EXPECT_EQ(a.current_lookahead, 1500u);
  EXPECT_EQ(pccard::registers(a).free_buffers().size(), 3u);
  EXPECT_EQ(a.link_state, core::link::kSearching);
  EXPECT_EQ(a.disconnect_reported, 1u) << "infrastructure waits for its association";
  EXPECT_TRUE(firmware.port_enabled());
  EXPECT_EQ(firmware.interrupt_enable(), 0x0089);
  EXPECT_EQ(host.queued_timers(id), 1u);
  EXPECT_EQ(host.attributes(id), NDIS_ATTRIBUTE_NO_HALT_ON_SUSPEND);
  EXPECT_TRUE(reports().error_log.empty());
  EXPECT_EQ(pccard::driver_globals().adapter_count, 1u);
  EXPECT_EQ(pccard::driver_globals().adapters.get(), &a);
}

TEST_F(InitializeTest, HaltDisablesTheCardAndGivesEverythingBack) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  host.halt(id);
  EXPECT_FALSE(firmware.port_enabled());
  EXPECT_EQ(firmware.interrupt_enable(), 0);
  EXPECT_TRUE(reports().left_behind.empty());
  EXPECT_EQ(host.queued_timers(id), 0u);
  EXPECT_EQ(pccard::driver_globals().adapter_count, 0u);
  EXPECT_EQ(pccard::driver_globals().adapters, nullptr);
  const auto accesses = bus.accesses();
  run_seconds(5);
  EXPECT_EQ(bus.accesses(), accesses) << "no tick may run after halt";
}

TEST_F(InitializeTest, AMediumArrayWithout8023IsRefused) {
  auto c = config();
  c.media = {NdisMedium802_5, NdisMediumFddi};
  EXPECT_EQ(initialize(c), NDIS_STATUS_UNSUPPORTED_MEDIA);
  EXPECT_EQ(bus.accesses(), 0u);

  c.media = {NdisMedium802_5, NdisMedium802_3};
  ASSERT_EQ(initialize(c), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(host.selected_medium(id), 1u);
}

TEST_F(InitializeTest, AMalformedResourceListFailsAndFreesWhatWasBuilt) {
  struct Case {
    const char* what;
    std::vector<NdisResource> resources;
    std::uint32_t logged_length;
  };
  const Case cases[] = {
      {"short port range", {port(kIoBase, 32), interrupt(kVector)}, 32},
      {"interrupt before the port", {interrupt(kVector), port(kIoBase, 64)}, 0},
      {"no descriptors at all", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cfg = config();
    cfg.resources = c.resources;
    EXPECT_EQ(initialize(cfg), 0xC0001391u);
    EXPECT_EQ(reports().error_log,
              (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_RECEIVE_SPACE_SMALL, {c.logged_length, 6, 0x1800}}}));
    EXPECT_TRUE(reports().left_behind.empty());
    EXPECT_FALSE(host.running(id));
  }
  EXPECT_EQ(bus.accesses(), 0u);
  EXPECT_EQ(pccard::driver_globals().adapter_count, 0u);
}

TEST_F(InitializeTest, WithoutResourcesThePortKeywordsPlaceTheCard) {
  auto cfg = config({{"IoBaseAddress", "300"}, {"InterruptNumber", "a"}});
  cfg.resources.reset();
  ASSERT_EQ(initialize(cfg), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().io_base, kIoBase);
  EXPECT_EQ(adapter().interrupt_vector, kVector);
  EXPECT_EQ(adapter().interrupt_mode, 0u);
  EXPECT_TRUE(firmware.port_enabled());
}

TEST_F(InitializeTest, WithoutResourcesAMissingPortKeywordFails) {
  auto cfg = config({{"InterruptNumber", "a"}});
  cfg.resources.reset();
  EXPECT_EQ(initialize(cfg), 0xC0001391u);
  EXPECT_EQ(reports().error_log, (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER,
                                                              {1, NDIS_STATUS_FAILURE, 0x5041524D, 0x1DA}}}));
  EXPECT_TRUE(reports().left_behind.empty());

  cfg = config({{"BusType", "2"}, {"InterruptNumber", "a"}, {"IoBaseAddress", "300"}});
  cfg.resources.reset();
  EXPECT_EQ(initialize(cfg), 0xC0001391u);
  EXPECT_EQ(reports().error_log,
            (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION, {6, 0x1900}}}));
}

TEST_F(InitializeTest, ALatchedInterruptDescriptorIsRegisteredLatched) {
  auto cfg = config();
  cfg.resources = std::vector<NdisResource>{port(kIoBase, 64), interrupt(kVector, CM_RESOURCE_INTERRUPT_LATCHED)};
  ASSERT_EQ(initialize(cfg), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().interrupt_mode, 1u);
}

TEST_F(InitializeTest, AnInterruptThatCannotBeConnectedFailsAndFreesTheRegisters) {
  auto cfg = config();
  cfg.fail_interrupt_registration = true;
  EXPECT_NE(initialize(cfg), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(reports().error_log,
            (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_INTERRUPT_CONNECT, {4, 0x10}}}));
  EXPECT_TRUE(reports().left_behind.empty());
  // The same ports can be had again: the range was given back.
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
}

TEST_F(InitializeTest, AControllerThatNeverInitialisesIsNotFound) {
  firmware.set_never_completes(core::cmd::kInitialise, true);
  EXPECT_EQ(initialize(), NDIS_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_EQ(reports().error_log, (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, {4, 0x11}}}));
  EXPECT_TRUE(reports().left_behind.empty());
  EXPECT_EQ(host.queued_timers(id), 0u);
  EXPECT_EQ(pccard::driver_globals().adapter_count, 0u);
}

TEST_F(InitializeTest, ARadioSwitchedOffLeavesTheAdapterDisabledWithoutATimer) {
  ASSERT_EQ(initialize({{"EnableRadio", "0"}}), NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(firmware.port_enabled());
  EXPECT_EQ(commands(core::cmd::kDisable), 1u);
  EXPECT_EQ(commands(core::cmd::kEnable), 0u);
  EXPECT_EQ(firmware.interrupt_enable(), 0);
  EXPECT_EQ(host.queued_timers(id), 0u);
  EXPECT_TRUE(reports().error_log.empty());
  // What the firmware said about itself is still known.
  EXPECT_EQ(adapter().firmware_identity, "QUILLON STA");
  run_seconds(30);
  EXPECT_EQ(adapter().link_state, core::link::kDown) << "no tick runs to call it silent";
}

TEST_F(InitializeTest, DriverEntryThatCannotRegisterLogsAndClosesTheWrapper) {
  platform::NdisHost other{loop, bus};
  other.refuse_miniport_registration(NDIS_STATUS_BAD_VERSION);
  EXPECT_EQ(other.load_driver(pccard::DriverEntry), NDIS_STATUS_FAILURE);
  EXPECT_EQ(other.driver_error_log(),
            (std::vector<ErrorLogEntry>{{NDIS_ERROR_CODE_DRIVER_FAILURE, {7, 0x1700}}}));
  EXPECT_FALSE(other.wrapper_open());
}

}  // namespace
}  // namespace pccard_test
