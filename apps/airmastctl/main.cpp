// airmastctl: the access point manager from a shell.

#include <iostream>

#include "apps/airmastctl/ctl_session.h"

int main(int argc, char** argv) {
  platform::RealLoop loop;
  return airmastctl::run_command_line(std::vector<std::string>(argv + 1, argv + argc), loop, {std::cout, std::cerr});
}
