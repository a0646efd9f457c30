// airmastctl: the access point manager from a shell.

#include <exception>
#include <iostream>

#include "apps/airmastctl/ctl_session.h"

// Runs the command line on a real loop with the standard streams; any exception is printed with
// the program prefix and gives status 1.
int main(int argc, char** argv) {
  try {
    platform::RealLoop loop;
    return airmastctl::run_command_line(std::vector<std::string>(argv + 1, argv + argc), loop,
                                        {std::cout, std::cerr});
  } catch (const std::exception& e) {
    std::cerr << "airmastctl: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "airmastctl: failed for an unknown reason\n";
  }
  return 1;
}
