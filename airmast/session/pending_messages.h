#pragma once
// Lets the program's loop run whatever is waiting (timers that are due,
// datagrams that arrived, posted work) and returns once nothing is left, so a
// long piece of work on the one thread keeps the window and the socket alive.

#include "platform/loop/loop.h"

namespace airmast {

void process_pending_messages(platform::Loop& loop);

}  // namespace airmast
