#pragma once
// Starting another program without waiting for it, as the applet starts and
// stops the tray program: no handle is inherited, nothing is waited for, and
// no zombie is left behind.

#include <string>
#include <vector>

namespace platform {

// `argv[0]` is looked up on PATH. True when the program was started.
bool start_process(const std::vector<std::string>& argv);

}  // namespace platform
