#include "platform/ndis/ndis_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::AdapterConfig;
using platform::NdisHost;

// A miniport small enough to show what the host does with one: it records
// the calls it gets and does what the test asks of it.
struct Probe {
  std::vector<std::string> calls;
  bool queue_deferred = true;
  bool leak_timer = false;
  NDIS_HANDLE wrapper = nullptr;
  NDIS_HANDLE handle = nullptr;
  NdisMiniportTimer timer;
  NdisMiniportInterrupt interrupt;
  int ticks = 0;
  // Queries pend and are completed by a zero-delay timer; each query notes
  // how many had completed when it came in.
  NdisMiniportTimer completion_timer;
  std::mutex mutex;
  std::vector<int> completed_at_query;
  std::atomic<int> completed{0};
};
Probe* probe = nullptr;

void tick(void*, void* context, void*, void*) {
  auto* p = static_cast<Probe*>(context);
  ++p->ticks;
  p->calls.push_back("tick");
}

void complete_query(void*, void* context, void*, void*) {
  auto* p = static_cast<Probe*>(context);
  ++p->completed;
  NdisMQueryInformationComplete(p->handle, NDIS_STATUS_SUCCESS);
}

NDIS_STATUS query(NDIS_HANDLE context, NDIS_OID, void*, unsigned, unsigned*, unsigned*) {
  auto* p = static_cast<Probe*>(context);
  {
    std::lock_guard lock(p->mutex);
    p->completed_at_query.push_back(p->completed.load());
  }
  NdisMSetTimer(&p->completion_timer, 0);
  return NDIS_STATUS_PENDING;
}

NDIS_STATUS initialize(NDIS_STATUS*, unsigned* selected, const NDIS_MEDIUM* media, unsigned count, NDIS_HANDLE handle,
                       NDIS_HANDLE config_context) {
  probe->handle = handle;
  for (unsigned i = 0; i < count; ++i) {
    if (media[i] == NdisMedium802_3) *selected = i;
  }
  NDIS_HANDLE config = nullptr;
  if (NdisOpenConfiguration(&config, config_context) != NDIS_STATUS_SUCCESS) return NDIS_STATUS_FAILURE;
  NdisCloseConfiguration(config);
  NdisMSetAttributesEx(handle, probe, 0, NDIS_ATTRIBUTE_NO_HALT_ON_SUSPEND, NdisInterfacePcmcia);
  std::uint64_t port = 0;
  if (NdisMRegisterIoPortRange(&port, handle, 0x300, 64) != NDIS_STATUS_SUCCESS) return NDIS_STATUS_FAILURE;
  if (NdisMRegisterInterrupt(&probe->interrupt, handle, 10, 10, true, true, NdisInterruptLevelSensitive) !=
      NDIS_STATUS_SUCCESS) {
    NdisMDeregisterIoPortRange(handle, 0x300, 64, port);
    NdisWriteErrorLogEntry(handle, NDIS_ERROR_CODE_INTERRUPT_CONNECT, {4, 0x10});
    return NDIS_STATUS_FAILURE;
  }
  NdisMInitializeTimer(&probe->timer, handle, tick, probe);
  NdisMSetPeriodicTimer(&probe->timer, 1000);
  NdisMInitializeTimer(&probe->completion_timer, handle, complete_query, probe);
  return NDIS_STATUS_SUCCESS;
}

void halt(NDIS_HANDLE context) {
  auto* p = static_cast<Probe*>(context);
  p->calls.push_back("halt");
  if (!p->leak_timer) {
    bool cancelled = false;
    NdisMCancelTimer(&p->timer, &cancelled);
  }
  NdisMDeregisterInterrupt(&p->interrupt);
  NdisMDeregisterIoPortRange(p->handle, 0x300, 64, 0x300);
}

void isr(bool* recognized, bool* queue, NDIS_HANDLE context) {
  auto* p = static_cast<Probe*>(context);
  p->calls.push_back("isr");
  *recognized = true;
  *queue = p->queue_deferred;
}
void handle_interrupt(NDIS_HANDLE context) { static_cast<Probe*>(context)->calls.push_back("handle"); }
void enable_interrupt(NDIS_HANDLE context) { static_cast<Probe*>(context)->calls.push_back("enable"); }
NDIS_STATUS reset(bool* addressing, NDIS_HANDLE context) {
  auto* p = static_cast<Probe*>(context);
  p->calls.push_back("reset");
  *addressing = true;
  NdisMIndicateStatus(p->handle, NDIS_STATUS_MEDIA_DISCONNECT, nullptr, 0);
  NdisMIndicateStatusComplete(p->handle);
  return NDIS_STATUS_PENDING;
}

NDIS_STATUS driver_entry(void* driver_object, void* registry_path) {
  NdisInitializeWrapper(&probe->wrapper, driver_object, registry_path, nullptr);
  NdisMiniportCharacteristics ch;
  ch.MajorNdisVersion = 5;
  ch.InitializeHandler = initialize;
  ch.HaltHandler = halt;
  ch.ISRHandler = isr;
  ch.HandleInterruptHandler = handle_interrupt;
  ch.EnableInterruptHandler = enable_interrupt;
  ch.ResetHandler = reset;
  ch.QueryInformationHandler = query;
  const NDIS_STATUS status = NdisMRegisterMiniport(probe->wrapper, &ch, sizeof ch);
  if (status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(probe->wrapper, NDIS_ERROR_CODE_DRIVER_FAILURE, {7, 0x1700});
    NdisTerminateWrapper(probe->wrapper, nullptr);
  }
  return status;
}

class NdisHostTest : public ::testing::Test {
 protected:
  NdisHostTest() { probe = &p; }
  ~NdisHostTest() override { probe = nullptr; }

  platform::VirtualLoop loop;
  platform::IoBus bus{loop};
  NdisHost host{loop, bus};
  Probe p;
};

TEST_F(NdisHostTest, RunsTheDriverTimerOnTheLoopAndStopsItAtHalt) {
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  AdapterConfig config;
  config.media = {NdisMedium802_5, NdisMedium802_3};
  const auto init = host.initialize_adapter(config);
  ASSERT_EQ(init.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(host.selected_medium(init.id), 1u);
  EXPECT_EQ(host.adapter_context(init.id), &p);

  loop.run_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(p.ticks, 3);
  host.halt(init.id);
  loop.run_for(std::chrono::seconds(5));
  EXPECT_EQ(p.ticks, 3);
  EXPECT_FALSE(host.running(init.id));
  EXPECT_TRUE(host.reports(init.id).left_behind.empty());
}

TEST_F(NdisHostTest, ReportsWhatAHaltedDriverDidNotGiveBack) {
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  const auto init = host.initialize_adapter({});
  p.leak_timer = true;
  host.halt(init.id);
  EXPECT_EQ(host.reports(init.id).left_behind, std::vector<std::string>{"timer"});
  loop.run_for(std::chrono::seconds(3));
  EXPECT_EQ(p.ticks, 0) << "a timer left by a halted driver must not run";
}

TEST_F(NdisHostTest, DeliversAnInterruptAsIsrThenDeferredHandlerThenEnable) {
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  const auto init = host.initialize_adapter({});
  host.interrupt(10);
  host.interrupt(11);  // nobody's line
  loop.dispatch_pending();
  EXPECT_EQ(p.calls, (std::vector<std::string>{"isr", "handle", "enable"}));

  p.calls.clear();
  p.queue_deferred = false;
  host.interrupt(10);
  loop.dispatch_pending();
  EXPECT_EQ(p.calls, std::vector<std::string>{"isr"});
  host.halt(init.id);
}

TEST_F(NdisHostTest, FailedRegistrationAndFailedInitialiseKeepTheirErrorLogs) {
  host.refuse_miniport_registration(NDIS_STATUS_FAILURE);
  EXPECT_EQ(host.load_driver(driver_entry), NDIS_STATUS_FAILURE);
  EXPECT_FALSE(host.wrapper_open());
  EXPECT_EQ(host.driver_error_log(),
            (std::vector<platform::ErrorLogEntry>{{NDIS_ERROR_CODE_DRIVER_FAILURE, {7, 0x1700}}}));

  host.refuse_miniport_registration(NDIS_STATUS_SUCCESS);
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  AdapterConfig config;
  config.fail_interrupt_registration = true;
  const auto init = host.initialize_adapter(config);
  EXPECT_EQ(init.status, NDIS_STATUS_FAILURE);
  EXPECT_FALSE(host.running(init.id));
  EXPECT_EQ(host.reports(init.id).error_log,
            (std::vector<platform::ErrorLogEntry>{{NDIS_ERROR_CODE_INTERRUPT_CONNECT, {4, 0x10}}}));
  EXPECT_TRUE(host.reports(init.id).left_behind.empty());
}

TEST_F(NdisHostTest, ResetIndicationsAreKeptAndPassedToTheObserver) {
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  const auto init = host.initialize_adapter({});
  std::vector<NDIS_STATUS> seen;
  host.on_status([&](NdisHost::AdapterId, NDIS_STATUS s) { seen.push_back(s); });
  bool addressing = false;
  EXPECT_EQ(host.reset(init.id, &addressing), NDIS_STATUS_PENDING);
  EXPECT_TRUE(addressing);
  EXPECT_EQ(seen, std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT});
  EXPECT_EQ(host.reports(init.id).status_completes, 1u);
  host.halt(init.id);
}

TEST_F(NdisHostTest, ACallMadeWhileAHandlerRunsWaitsForItsTurn) {
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  const auto init = host.initialize_adapter({});
  // The observer runs inside the Reset handler's indication.
  host.on_status([&](NdisHost::AdapterId id, NDIS_STATUS) { host.halt(id); });
  host.reset(init.id);
  EXPECT_EQ(p.calls, std::vector<std::string>{"reset"});
  EXPECT_TRUE(host.running(init.id));
  loop.dispatch_pending();
  EXPECT_EQ(p.calls, (std::vector<std::string>{"reset", "halt"}));
  EXPECT_FALSE(host.running(init.id));
}

// NDIS hands a miniport one request at a time: the next waits until the
// pended one completed, on the host's thread by running the loop, on any
// other thread by waiting.
TEST_F(NdisHostTest, ARequestWaitsUntilThePendedOneBeforeItCompleted) {
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  const auto init = host.initialize_adapter({});
  ASSERT_EQ(init.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(host.query_information(init.id, 1, nullptr, 0).status, NDIS_STATUS_PENDING);
  EXPECT_EQ(host.query_information(init.id, 1, nullptr, 0).status, NDIS_STATUS_PENDING);

  EXPECT_EQ(host.query_information(init.id, 1, nullptr, 0).status, NDIS_STATUS_PENDING);
  std::thread other([&] { host.query_information(init.id, 1, nullptr, 0); });
  while (p.completed.load() < 4) loop.run_for(platform::Duration::zero());
  other.join();

  std::lock_guard lock(p.mutex);
  EXPECT_EQ(p.completed_at_query, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(host.reports(init.id).request_completions.size(), 4u);
}

TEST_F(NdisHostTest, SurpriseRemovalFloatsTheRegistersAndHalts) {
  struct Card : platform::IoDevice {
    std::uint16_t read16(std::uint32_t) override { return 0x1234; }
    void write16(std::uint32_t, std::uint16_t) override {}
    std::uint8_t read8(std::uint32_t) override { return 0x12; }
    void write8(std::uint32_t, std::uint8_t) override {}
  } card;
  ASSERT_TRUE(bus.attach(0x300, 64, card));
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  const auto init = host.initialize_adapter({});
  host.surprise_remove(init.id);
  EXPECT_EQ(bus.read_ushort(0x300), 0xFFFF);
  EXPECT_EQ(p.calls, std::vector<std::string>{"halt"});
  EXPECT_FALSE(host.running(init.id));
}

// Reading configuration straight through the services, as a driver's
// keyword reader does.
class ConfigurationTest : public NdisHostTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
    AdapterConfig config;
    config.keywords.set("DSChannel", "7");
    config.keywords.set("IoBaseAddress", "3e0");
    config.keywords.set("SSID", "Lab");
    config.keywords.set("NetworkAddress", "02-00-5E-10-00-01");
    config.keywords.set("TxRate", "fast");
    id = host.initialize_adapter(config).id;
    ASSERT_EQ(NdisOpenConfiguration(&handle, host.configuration_context(id)), NDIS_STATUS_SUCCESS);
  }
  void TearDown() override {
    NdisCloseConfiguration(handle);
    host.halt(id);
  }
  NdisConfigurationParameter* read(const std::u16string& keyword, NDIS_PARAMETER_TYPE type) {
    const NdisString name{static_cast<std::uint16_t>(keyword.size() * 2),
                          static_cast<std::uint16_t>(keyword.size() * 2), keyword.c_str()};
    NdisConfigurationParameter* value = nullptr;
    status = NdisReadConfiguration(&value, handle, name, type);
    return value;
  }

  NdisHost::AdapterId id = 0;
  NDIS_HANDLE handle = nullptr;
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
};

TEST_F(ConfigurationTest, IntegersAreReadInTheBaseAskedForWhateverTheNameCase) {
  auto* channel = read(u"dschannel", NdisParameterInteger);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(channel->IntegerData, 7u);
  auto* base = read(u"IoBaseAddress", NdisParameterHexInteger);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(base->IntegerData, 0x3E0u);

  EXPECT_EQ(read(u"TxRate", NdisParameterInteger), nullptr) << "text that is no number is no value";
  EXPECT_EQ(status, NDIS_STATUS_FAILURE);
  EXPECT_EQ(read(u"Missing", NdisParameterInteger), nullptr);
  EXPECT_EQ(status, NDIS_STATUS_FAILURE);
}

TEST_F(ConfigurationTest, StringsArriveAsCountedUtf16) {
  auto* ssid = read(u"SSID", NdisParameterString);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(ssid->StringData.Length, 6);
  EXPECT_EQ(std::u16string(ssid->StringData.Buffer, 3), u"Lab");
}

TEST_F(ConfigurationTest, NetworkAddressIsReadFromItsKeyword) {
  const std::uint8_t* address = nullptr;
  unsigned length = 0;
  ASSERT_EQ(NdisReadNetworkAddress(&address, &length, handle), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(length, 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(address, address + 6),
            (std::vector<std::uint8_t>{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01}));
}

TEST_F(NdisHostTest, StallsAndSleepsMoveDeviceTimeNotTheHostClock) {
  ASSERT_EQ(host.load_driver(driver_entry), NDIS_STATUS_SUCCESS);
  const auto before = bus.now();
  KeStallExecutionProcessor(10);
  NdisMSleep(1000);
  EXPECT_EQ(bus.now() - before, platform::Duration(1010));
  EXPECT_EQ(loop.now(), platform::TimePoint(0));
}

}  // namespace
