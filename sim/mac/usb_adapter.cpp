/*
 * Plugs the firmware and its front-end into a bus and pulls them out; inserted_ makes a repeated
 * insert or remove a no-op.
 */
#include "sim/mac/usb_adapter.h"

namespace sim {

UsbAdapter::UsbAdapter(platform::UsbBus& bus, AdapterIdentity identity)
    : bus_(bus), firmware_([this] { return front_end_.now(); }, std::move(identity)), front_end_(firmware_) {}

UsbAdapter::~UsbAdapter() { remove(); }

void UsbAdapter::insert() {
  if (inserted_) return;
  bus_.attach(front_end_);
  inserted_ = true;
}

void UsbAdapter::remove() {
  if (!inserted_) return;
  bus_.detach();
  inserted_ = false;
}

void UsbAdapter::with_firmware(const std::function<void(MacFirmware&, MacUsbFrontEnd&)>& fn) {
  // A false result from with_device means the callback did not run, as while the adapter is out,
  // so fn then runs without the lock.
  if (!bus_.with_device([&](platform::UsbFunction&) { fn(firmware_, front_end_); })) fn(firmware_, front_end_);
}

}  // namespace sim
