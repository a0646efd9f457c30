#pragma once
// What an adapter keeps of received frames between events.

#include <cstdint>

#include "drivers/core/receive/receive_area.h"

namespace core {

// The statistics block counter that holds the WEP frames dropped here.
inline constexpr std::size_t kDecryptFailureCounter = 18;

struct ReceiveState {
  ReceiveArea area;
  Reassembly reassembly;
  // Indications under way; Send only queues meanwhile, since the stack may
  // call it from inside an indication.
  std::uint32_t indicating = 0;
  // A frame was indicated in this round of events; the receive complete is due.
  bool complete_due = false;
  // WEP frames dropped here because their ICV did not match (statistics counter 18).
  std::uint32_t decrypt_failures = 0;
};

}  // namespace core
