#pragma once
// airmastctl over many devices: backup, restore and set with TARGETS. Every
// device has a session of its own, all on one loop and one socket, a bounded
// number at a time; a summary table (or JSON) at the end.

#include "apps/airmastctl/ctl_session.h"
#include "apps/airmastctl/options.h"
#include "platform/loop/loop.h"

namespace airmastctl {

// The exit status: 0 when every device succeeded, 1 when any failed (each
// named in the summary), 2 for wrong usage (nothing sent).
int run_fleet(const Options& options, platform::Loop& loop, Console console);

}  // namespace airmastctl
