#pragma once
// WEP frames the firmware left encrypted: each body is decrypted in the
// receive area, and fragments are joined there until the last one arrives.
// A fragment is taken only when it follows the one before it from the same
// transmitter; one that does not is dropped and the frame keeps waiting for
// the fragment that does.

#include <cstddef>
#include <functional>
#include <span>

#include "drivers/core/receive/receive_area.h"
#include "drivers/core/receive/receive_descriptor.h"
#include "drivers/core/wep/rc4_schedule_cache.h"
#include "drivers/core/wep/wep_key_slots.h"

namespace core {

enum class FragmentOutcome {
  complete,       // the receive area holds a whole frame to indicate
  awaiting_more,  // kept; more fragments are to come
  dropped,        // not taken, not counted
  bad_icv,        // decrypted to a wrong ICV: dropped and counted
};

struct DecryptionKeys {
  Rc4ScheduleCache& cache;
  const WepKeySlots& slots;
  std::size_t key_length;
};

// Reads the frame's body (data length bytes, the IV header first) into the
// span given; false when the firmware buffer could not be read.
using BodyReader = std::function<bool(std::span<std::uint8_t>)>;

FragmentOutcome take_encrypted_frame(const ReceiveDescriptor& descriptor, const BodyReader& read_body,
                                     ReceiveArea& area, Reassembly& reassembly, const DecryptionKeys& keys);

}  // namespace core
