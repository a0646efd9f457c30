#pragma once
// A PC Card with the substitute MAC controller, plugged into an I/O bus at a
// base address: the firmware and its register front-end attached together.
// remove() pulls the card (every register then reads 0xFFFF, as an empty
// slot does) and insert() puts it back with its state kept.

#include <cstdint>

#include "platform/bus/io_bus.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/mac_register_front_end.h"

namespace sim {

class PcCard {
 public:
  PcCard(platform::IoBus& bus, std::uint64_t base,
         MacRegisterFrontEnd::Mapping mapping = MacRegisterFrontEnd::Mapping::Ports,
         AdapterIdentity identity = AdapterIdentity::numbered(0));
  ~PcCard();
  PcCard(const PcCard&) = delete;
  PcCard& operator=(const PcCard&) = delete;

  MacFirmware& firmware() { return firmware_; }
  MacRegisterFrontEnd& registers() { return registers_; }

  // False when the window is already taken by another device.
  bool insert();
  void remove();
  bool inserted() const { return inserted_; }

 private:
  platform::IoBus& bus_;
  std::uint64_t base_;
  MacFirmware firmware_;
  MacRegisterFrontEnd registers_;
  bool inserted_ = false;
};

}  // namespace sim
