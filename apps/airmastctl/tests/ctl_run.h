#pragma once
// airmastctl run in the test's own process, as a script runs it: no
// terminal to ask a password of, no one to answer a confirmation.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/airmastctl/ctl_session.h"

namespace airmastctl::testing {

inline std::optional<std::string> no_terminal(const char*) { return std::nullopt; }
inline std::optional<bool> no_answer(const char*) { return std::nullopt; }

// Runs the command line `args` announcing the PC's address `own`; the exit
// status, with what it printed in `out` and `err`.
inline int run_ctl(std::vector<std::string> args, const std::string& own, platform::Loop& loop, std::string& out,
                   std::string& err) {
  args.push_back("--own-address");
  args.push_back(own);
  std::ostringstream o, e;
  const int status = run_command_line(args, loop, {o, e, no_terminal, no_answer});
  out = o.str();
  err = e.str();
  return status;
}

}  // namespace airmastctl::testing
