#pragma once
// A simulated PC Card in its slot, the host that plays the system, and the
// driver loaded into it, on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drivers/core/adapter/adapter_context.h"
#include "drivers/pccard/koralnds.h"
#include "platform/ndis/ndis_host.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/mac_register_front_end.h"

namespace pccard_test {

inline constexpr std::uint64_t kIoBase = 0x300;
inline constexpr std::uint32_t kVector = 10;

inline NdisResource port(std::uint64_t start, std::uint32_t length) {
  NdisResource r;
  r.Type = CmResourceTypePort;
  r.Start = start;
  r.Length = length;
  return r;
}

inline NdisResource interrupt(std::uint32_t vector, std::uint16_t flags = 0) {
  NdisResource r;
  r.Type = CmResourceTypeInterrupt;
  r.Vector = r.Level = vector;
  r.Flags = flags;
  return r;
}

class PcCardRig : public ::testing::Test {
 protected:
  using Keywords = std::vector<std::pair<std::string, std::string>>;

  PcCardRig() {
    // Tests look back over everything since the adapter started.
    firmware.set_log_capacity(4096);
    EXPECT_TRUE(bus.attach(kIoBase, card.span(), card));
    firmware.on_interrupt = [this] { host.interrupt(kVector); };
    EXPECT_EQ(host.load_driver(pccard::DriverEntry), NDIS_STATUS_SUCCESS);
  }
  ~PcCardRig() override {
    // Every adapter a test left running is halted, so nothing outlives it.
    for (auto id : started) host.halt(id);
  }

  static platform::AdapterConfig config(const Keywords& keywords = {}) {
    platform::AdapterConfig c;
    for (const auto& [name, value] : keywords) c.keywords.set(name, value);
    c.resources = std::vector<NdisResource>{port(kIoBase, 64), interrupt(kVector)};
    return c;
  }

  NDIS_STATUS initialize(platform::AdapterConfig c) {
    const auto init = host.initialize_adapter(std::move(c));
    id = init.id;
    started.push_back(init.id);
    return init.status;
  }
  NDIS_STATUS initialize(const Keywords& keywords = {}) { return initialize(config(keywords)); }

  core::AdapterContext& adapter() { return *static_cast<core::AdapterContext*>(host.adapter_context(id)); }
  const platform::AdapterReports& reports() const { return host.reports(id); }

  // The last value written to record `rid`, if any was committed.
  std::optional<std::vector<std::uint16_t>> written(std::uint16_t rid) const {
    const auto& log = firmware.record_log();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->id == rid) return it->data;
    }
    return std::nullopt;
  }
  std::size_t commands(std::uint16_t code) const {
    const auto& log = firmware.command_log();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [code](const sim::IssuedCommand& c) { return c.code == code; }));
  }
  void run_seconds(double seconds) {
    loop.run_for(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
  }

  platform::VirtualLoop loop;
  platform::IoBus bus{loop};
  sim::MacFirmware firmware{[this] { return bus.now(); }};
  sim::MacRegisterFrontEnd card{firmware, [this] { return bus.now(); }};
  platform::NdisHost host{loop, bus};
  platform::NdisHost::AdapterId id = 0;
  std::vector<platform::NdisHost::AdapterId> started;
};

}  // namespace pccard_test
