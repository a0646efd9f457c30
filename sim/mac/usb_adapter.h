#pragma once
// A USB adapter with the substitute MAC controller: the firmware and its USB
// message front-end, plugged into a UsbBus. remove() pulls it (every waiting
// transfer fails as the device is gone) and insert() plugs it back with its
// state kept.
//
// The bus calls the front-end on its own thread; anything else that touches
// the firmware (the radio medium, a test) goes through with_firmware(), which
// holds the bus's device lock and lets the bus look for new messages after.

#include <functional>

#include "platform/usb/usb_bus.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/mac_usb_front_end.h"

namespace sim {

class UsbAdapter {
 public:
  explicit UsbAdapter(platform::UsbBus& bus, AdapterIdentity identity = AdapterIdentity::numbered(0));
  ~UsbAdapter();
  UsbAdapter(const UsbAdapter&) = delete;
  UsbAdapter& operator=(const UsbAdapter&) = delete;

  void insert();
  void remove();
  bool inserted() const { return inserted_; }

  // Runs `fn` with the firmware and front-end under the bus's device lock.
  // While the adapter is out, `fn` still runs (under no bus lock: nothing
  // else reaches the device then).
  void with_firmware(const std::function<void(MacFirmware&, MacUsbFrontEnd&)>& fn);

  // Unguarded access, for set-up before insert() and checks after the bus
  // has settled.
  MacFirmware& firmware() { return firmware_; }
  MacUsbFrontEnd& messages() { return front_end_; }

 private:
  platform::UsbBus& bus_;
  MacFirmware firmware_;
  MacUsbFrontEnd front_end_;
  bool inserted_ = false;
};

}  // namespace sim
