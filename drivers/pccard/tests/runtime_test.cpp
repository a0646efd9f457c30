// A running adapter: reset, the one-second tick, interrupts, a card that is
// pulled, shutdown, and the Windows 9x request channel.
#include "drivers/core/requests/request_channel.h"
#include "drivers/pccard/tests/pccard_rig.h"
#include "platform/ndis/request_module.h"

namespace pccard_test {
namespace {

using platform::ErrorLogEntry;

class RuntimeTest : public PcCardRig {};

TEST_F(RuntimeTest, AResetFromTheSystemPendsAndCompletesThreeTicksLater) {
  // Ad hoc: the media counts as connected, so the reset reports the loss first.
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  run_seconds(0.5);
  const auto initialises = commands(core::cmd::kInitialise);
  bool addressing = false;
  EXPECT_EQ(host.reset(id, &addressing), NDIS_STATUS_PENDING);
  EXPECT_TRUE(addressing);
  EXPECT_EQ(commands(core::cmd::kInitialise), initialises + 1);
  EXPECT_EQ(reports().status_indications, std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT});
  EXPECT_EQ(reports().status_completes, 1u);

  run_seconds(2.9);
  EXPECT_TRUE(reports().reset_completions.empty());
  run_seconds(0.2);
  EXPECT_EQ(reports().reset_completions, std::vector<NDIS_STATUS>{NDIS_STATUS_SUCCESS});
  run_seconds(5);
  EXPECT_EQ(reports().reset_completions.size(), 1u);
}

TEST_F(RuntimeTest, AResetWithTheRadioOffDoesNotPend) {
  ASSERT_EQ(initialize({{"EnableRadio", "0"}}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(host.reset(id), NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(firmware.port_enabled());
  EXPECT_EQ(host.queued_timers(id), 0u);
}

TEST_F(RuntimeTest, AResetThatCannotBringTheCardBackIsNotReady) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  firmware.set_never_completes(core::cmd::kInitialise, true);
  EXPECT_EQ(host.reset(id), NDIS_STATUS_ADAPTER_NOT_READY);
  run_seconds(5);
  EXPECT_TRUE(reports().reset_completions.empty());
}

TEST_F(RuntimeTest, AResetWritesTheConfiguredAddressAcrossDisableAndEnable) {
  ASSERT_EQ(initialize({{"NetworkAddress", "02AABBCCDDEE"}}), NDIS_STATUS_SUCCESS);
  const auto disables = commands(core::cmd::kDisable);
  EXPECT_EQ(host.reset(id), NDIS_STATUS_PENDING);
  EXPECT_EQ(commands(core::cmd::kDisable), disables + 1);
  EXPECT_EQ(adapter().current_address, (core::MacAddress{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
  EXPECT_EQ(firmware.interrupt_enable(), 0x0089);
  EXPECT_TRUE(firmware.port_enabled());
}

TEST_F(RuntimeTest, AnAdapterThatStaysSilentIsCalledSilentAfterTwentySeconds) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  run_seconds(20.5);
  EXPECT_EQ(adapter().link_state, core::link::kSearching);
  run_seconds(1);
  EXPECT_EQ(adapter().link_state, core::link::kSilent);
}

TEST_F(RuntimeTest, AnyEventStopsTheSilenceCount) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  run_seconds(5.5);
  firmware.raise_events(core::ev::kInformation);
  run_seconds(30);
  EXPECT_EQ(adapter().link_state, core::link::kSearching);
  EXPECT_EQ(adapter().watch.silence_counter, 0u);
}

TEST_F(RuntimeTest, AnInterruptIsMaskedServedAndUnmasked) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  firmware.raise_events(core::ev::kReceive);
  ASSERT_TRUE(firmware.interrupt_asserted());
  loop.dispatch_pending();
  EXPECT_EQ(firmware.event_status() & core::ev::kReceive, 0) << "the event was acknowledged";
  EXPECT_EQ(firmware.interrupt_enable(), 0x0089) << "EnableInterrupt restored the mask";
  EXPECT_FALSE(adapter().device_gone());
}

TEST_F(RuntimeTest, DisableInterruptMasksAnAnsweringCardAndNoticesAPulledOne) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  host.disable_interrupt(id);
  EXPECT_EQ(firmware.interrupt_enable(), 0);
  EXPECT_FALSE(adapter().device_gone());
  card.set_removed(true);
  host.disable_interrupt(id);
  EXPECT_TRUE(adapter().device_gone());
}

TEST_F(RuntimeTest, ABringUpFailsThePacketsStillQueued) {
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  const std::uint8_t frame[60] = {};
  const NdisPacket::Buffer buffer{frame, sizeof frame};
  NdisPacket first{&buffer, 1};
  NdisPacket second{&buffer, 1};
  // While a driver-started scan is pending the packets wait in the queue.
  adapter().watch.scan_pending = 1;
  ASSERT_EQ(pccard::Send(&adapter(), &first, 0), NDIS_STATUS_PENDING);
  ASSERT_EQ(pccard::Send(&adapter(), &second, 0), NDIS_STATUS_PENDING);
  host.reset(id);
  EXPECT_EQ(reports().send_completions,
            (std::vector<std::pair<const NdisPacket*, NDIS_STATUS>>{{&first, NDIS_STATUS_FAILURE},
                                                                    {&second, NDIS_STATUS_FAILURE}}));
  EXPECT_EQ(adapter().send_count, 0u);
  EXPECT_EQ(adapter().send_head, nullptr);
}

TEST_F(RuntimeTest, WithoutALinkASendIsDroppedAsIfSent) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);  // infrastructure, not yet associated
  const NdisPacket::Buffer buffer{nullptr, 0};
  NdisPacket packet{&buffer, 1};
  EXPECT_EQ(pccard::Send(&adapter(), &packet, 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter().send_count, 0u);
}

// The tick's delays are set by the link events; here they are set by hand
// to see the tick fire them in its order.
TEST_F(RuntimeTest, TheTickFiresTheMediaDelaysOnce) {
  ASSERT_EQ(initialize({{"NetworkType", "3"}}), NDIS_STATUS_SUCCESS);
  run_seconds(0.5);
  adapter().watch.disconnect_delay = 2;
  run_seconds(1);
  EXPECT_TRUE(reports().status_indications.empty());
  run_seconds(1);
  EXPECT_EQ(reports().status_indications, std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT});
  EXPECT_EQ(adapter().watch.disconnect_delay, -1);

  adapter().watch.connect_delay = 1;
  run_seconds(3);
  EXPECT_EQ(reports().status_indications,
            (std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT, NDIS_STATUS_MEDIA_CONNECT}));
  EXPECT_EQ(reports().status_completes, 2u);
  EXPECT_EQ(adapter().disconnect_reported, 0u);
}

TEST_F(RuntimeTest, APendingScanIsGivenUpAfterFourTicks) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  run_seconds(0.5);
  adapter().watch.scan_pending = 1;
  run_seconds(3);
  EXPECT_EQ(adapter().watch.scan_pending, 4);
  run_seconds(1);
  EXPECT_EQ(adapter().watch.scan_pending, 0);
}

TEST_F(RuntimeTest, ADriverManagedIbssWithoutBeaconsIsCalledOutOfRangeEveryTenSeconds) {
  ASSERT_EQ(initialize({{"NetworkType", "0"}, {"IBSSInDriver", "1"}}), NDIS_STATUS_SUCCESS);
  run_seconds(0.5);
  core::AdapterContext& a = adapter();
  a.link_state = core::link::kConnected;
  a.watch.ibss_seen = 1;
  run_seconds(10);
  EXPECT_EQ(a.link_state, core::link::kConnected) << "a beacon came in the first period";
  EXPECT_EQ(a.watch.peers[0].age, 1);
  run_seconds(10);
  EXPECT_EQ(a.link_state, core::link::kStartedOrOutOfRange);
  EXPECT_EQ(a.watch.peers[15].age, 2);
  EXPECT_EQ(reports().status_indications, std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT});
}

TEST_F(RuntimeTest, DeadAdapterEventsMarkTheCardGone) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  firmware.raise_events(0x0040);
  firmware.raise_events(core::ev::kReceive);
  loop.dispatch_pending();
  EXPECT_TRUE(adapter().device_gone());
}

TEST_F(RuntimeTest, ARemovedCardIsNeverTouchedAgain) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  card.set_removed(true);
  // The shared line fires as the card leaves; the ISR finds all ones.
  host.interrupt(kVector);
  loop.dispatch_pending();
  ASSERT_TRUE(adapter().device_gone());
  const auto accesses = bus.accesses();
  bool addressing = false;
  EXPECT_EQ(host.reset(id, &addressing), NDIS_STATUS_ADAPTER_NOT_READY);
  host.disable_interrupt(id);
  unsigned written = 0;
  unsigned needed = 0;
  EXPECT_EQ(pccard::QueryInformation(&adapter(), 0x00010107, nullptr, 0, &written, &needed),
            NDIS_STATUS_ADAPTER_REMOVED);
  run_seconds(30);
  host.halt(id);
  EXPECT_EQ(bus.accesses(), accesses);
  EXPECT_TRUE(reports().left_behind.empty());
}

TEST_F(RuntimeTest, HaltFindsAPulledCardByItsFloatingRegisters) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const auto disables = commands(core::cmd::kDisable);
  host.surprise_remove(id);
  EXPECT_EQ(commands(core::cmd::kDisable), disables) << "no command is sent to an empty slot";
  EXPECT_FALSE(host.running(id));
  EXPECT_TRUE(reports().left_behind.empty());
}

TEST_F(RuntimeTest, ShutdownDisablesTheCardAndLeavesItAlone) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  host.shutdown(id);
  EXPECT_FALSE(firmware.port_enabled());
  EXPECT_EQ(firmware.interrupt_enable(), 0);
  EXPECT_TRUE(adapter().device_gone());
  const auto accesses = bus.accesses();
  host.halt(id);
  EXPECT_EQ(bus.accesses(), accesses);
}

TEST_F(RuntimeTest, ShutdownOfAPulledCardSendsNothing) {
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  const auto disables = commands(core::cmd::kDisable);
  card.set_removed(true);
  host.shutdown(id);
  EXPECT_EQ(commands(core::cmd::kDisable), disables);
  EXPECT_TRUE(adapter().device_gone());
}

// The request module as a test offers it: it records what the driver told it.
struct FakeRequestModule : platform::RequestModule {
  std::uint32_t version_answer = 0x200;
  std::uint32_t notify_answer = 0;
  std::vector<std::string> names;
  std::vector<std::string> descriptions;
  MiniportQueryInformationHandler query = nullptr;
  void* context = nullptr;
  std::vector<std::uint32_t> notified;
  std::vector<std::uint32_t> deregistered;

  std::uint32_t version() override { return version_answer; }
  std::uint32_t register_adapter(void* adapter_context, std::string_view instance_name,
                                 std::string_view vendor_description, MiniportQueryInformationHandler handler) override {
    context = adapter_context;
    names.emplace_back(instance_name);
    descriptions.emplace_back(vendor_description);
    query = handler;
    return 0x77;
  }
  std::uint32_t notify(std::uint32_t registration, NDIS_HANDLE, void*) override {
    notified.push_back(registration);
    return notify_answer;
  }
  void deregister(std::uint32_t registration) override { deregistered.push_back(registration); }
};

class Win9xTest : public PcCardRig {
 protected:
  // Adapters are halted while the module they registered with still exists.
  ~Win9xTest() override {
    for (auto started_id : started) host.halt(started_id);
  }
  FakeRequestModule module;
};

TEST_F(Win9xTest, OnWindows9xTheAdapterRegistersWithTheRequestModule) {
  host.offer_request_module("koralioc.VXD", &module);
  auto cfg = config({{"RunningWin9X", "1"}, {"VendorDesc", "Desk card"}});
  cfg.name = "\\DEVICE\\0003{1234}";
  ASSERT_EQ(initialize(cfg), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(module.names, std::vector<std::string>{"0003"});
  EXPECT_EQ(module.descriptions, std::vector<std::string>{"Desk card"});
  EXPECT_EQ(module.context, &adapter());
  EXPECT_EQ(module.query, pccard::QueryInformation);
  EXPECT_EQ(adapter().helper_registration, 0x77u);

  host.halt(id);
  cfg.name = "ABCD";
  ASSERT_EQ(initialize(cfg), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(module.names.back(), "ABCD") << "a name without the device prefix is taken as it is";
}

TEST_F(Win9xTest, TheRequestModuleHearsNotificationsFirstAndLetsGoAtHalt) {
  host.offer_request_module("KORALIOC.vxd", &module);
  ASSERT_EQ(initialize({{"RunningWin9X", "1"}}), NDIS_STATUS_SUCCESS);
  NdisMiniportBlock& block = host.miniport_block(id);
  const NDIS_HANDLE handle = host.adapter_handle(id);

  block.notify[0](handle, nullptr);
  block.notify[1](handle, nullptr);
  EXPECT_EQ(module.notified, (std::vector<std::uint32_t>{0x77, 0x77}));
  EXPECT_EQ(reports().notifications, (std::vector<int>{0, 1})) << "the module let NDIS's entries run";

  module.notify_answer = 1;
  block.notify[1](handle, nullptr);
  EXPECT_EQ(module.notified.size(), 3u);
  EXPECT_EQ(reports().notifications.size(), 2u) << "the module kept this one to itself";

  host.halt(id);
  EXPECT_EQ(module.deregistered, std::vector<std::uint32_t>{0x77});
  EXPECT_EQ(block.notify[0], platform::NdisHost::own_notify_entry(0));
  EXPECT_EQ(block.notify[1], platform::NdisHost::own_notify_entry(1));
}

TEST_F(Win9xTest, NoRequestModuleIsUsedWithoutRunningWin9XOrWithTheWrongVersion) {
  host.offer_request_module("KORALIOC.vxd", &module);
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(module.names.empty());
  host.halt(id);

  module.version_answer = 0x100;
  ASSERT_EQ(initialize({{"RunningWin9X", "1"}}), NDIS_STATUS_SUCCESS);
  EXPECT_TRUE(module.names.empty());
  EXPECT_EQ(adapter().helper_registration, 0u);
}

TEST(RequestChannel, TheInstanceNameIsTheFourCharactersAfterTheDevicePrefix) {
  EXPECT_EQ(core::instance_name("\\DEVICE\\0001"), "0001");
  EXPECT_EQ(core::instance_name("\\DEVICE\\{4D36E972}"), "{4D3");
  EXPECT_EQ(core::instance_name("NE2000"), "NE2000");
  EXPECT_EQ(core::instance_name("\\DEV"), "");
}

}  // namespace
}  // namespace pccard_test
