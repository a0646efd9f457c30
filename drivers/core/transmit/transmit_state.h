#pragma once
// What an adapter keeps of its transmit path besides the queue: what went
// wrong on the way out (the packets themselves complete as sent), and the
// area frames are gathered in before they go to the controller.

#include <cstdint>
#include <vector>

namespace core {

struct TransmitState {
  std::uint32_t check_mismatches = 0;
  std::uint32_t build_failures = 0;  // frames lost while building or handing over
  std::uint32_t unfit_packets = 0;   // shorter than an Ethernet header or too long for a buffer
  std::vector<std::uint8_t> frame;
};

}  // namespace core
