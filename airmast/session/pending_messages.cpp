#include "airmast/session/pending_messages.h"

namespace airmast {

void process_pending_messages(platform::Loop& loop) {
  // Bounded: work that keeps posting more work must not hold the caller here.
  for (int round = 0; round < 256 && loop.dispatch_pending(); ++round) {
  }
}

}  // namespace airmast
