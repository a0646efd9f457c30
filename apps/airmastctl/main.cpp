// airmastctl: the access point manager from a shell.

#include <iostream>

#include "apps/airmastctl/ctl_session.h"
#include "apps/airmastctl/options.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = airmastctl::parse_options(args);
  if (parsed.help) {
    std::cout << airmastctl::kUsage;
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "airmastctl: " << parsed.error << "\n" << airmastctl::kUsage;
    return 2;
  }
  platform::RealLoop loop;
  return airmastctl::run_command(*parsed.options, loop, {std::cout, std::cerr});
}
