#pragma once
// KORALUSB loaded into the host that plays the system, with one simulated
// USB adapter on the bus.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drivers/usb/koralusb.h"
#include "platform/ndis/ndis_host.h"
#include "platform/usb/usb_bus.h"
#include "sim/mac/usb_adapter.h"

namespace usb_test {

using Keywords = std::vector<std::pair<std::string, std::string>>;

class UsbMiniport : public ::testing::Test {
 protected:
  UsbMiniport() { device.insert(); }
  ~UsbMiniport() override {
    for (auto id : started) host.halt(id);
  }

  NDIS_STATUS load() { return host.load_driver(usb::DriverEntry); }

  NDIS_STATUS initialize(const Keywords& keywords = {}, bool with_device = true) {
    platform::AdapterConfig c;
    for (const auto& [name, value] : keywords) c.keywords.set(name, value);
    c.resources.reset();
    if (with_device) c.usb_device = &bus;
    const auto init = host.initialize_adapter(std::move(c));
    id = init.id;
    if (init.status == NDIS_STATUS_SUCCESS) started.push_back(init.id);
    return init.status;
  }

  usb::UsbAdapterContext& adapter() { return *static_cast<usb::UsbAdapterContext*>(host.adapter_context(id)); }
  const platform::AdapterReports& reports() const { return host.reports(id); }

  // Lets the bus finish what it can, then the host run what that woke.
  void settle() {
    bus.settle();
    loop.run_for(platform::Duration::zero());
  }
  // Messages the device took on its bulk OUT pipe so far.
  std::size_t messages_received() {
    bus.settle();
    std::size_t n = 0;
    device.with_firmware([&](sim::MacFirmware&, sim::MacUsbFrontEnd& front) { n = front.received().size(); });
    return n;
  }

  platform::VirtualLoop loop;
  platform::IoBus io{loop};
  platform::UsbBus bus;
  sim::UsbAdapter device{bus};
  platform::NdisHost host{loop, io};
  platform::NdisHost::AdapterId id = 0;
  std::vector<platform::NdisHost::AdapterId> started;
};

}  // namespace usb_test
