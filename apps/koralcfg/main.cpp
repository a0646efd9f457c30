// koralcfg: the wireless settings from a shell.

#include <iostream>

#include "apps/koralcfg/koralcfg_tool.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
  try {
    platform::Registry registry(platform::Registry::default_location());
    client::RegistryHelpers helpers(registry, platform::windows_family());
    applet::KoralIoc device;
    platform::RealLoop loop;
    // koralcfg::run gets the arguments without the program name and writes to the process's own
    // stdout and stderr.
    return koralcfg::run(std::vector<std::string>(argv + 1, argv + argc), helpers, device, loop,
                         {std::cout, std::cerr});
  } catch (const std::exception& e) {
    // An exception thrown while opening the registry or the device, or during the run, ends with
    // status 1, the same status as a refused or failed command.
    std::cerr << "koralcfg: " << e.what() << "\n";
    return 1;
  }
}
