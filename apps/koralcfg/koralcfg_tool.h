#pragma once
// koralcfg: the applet's pages from a shell. Every command goes through the
// same page models as the sheet, against the adapter the applet's search
// finds, through KORALIOC.

#include <iosfwd>
#include <string>
#include <vector>

#include "client/applet/device_access.h"
#include "client/common/registry_helpers.h"
#include "platform/loop/loop.h"

namespace koralcfg {

struct Streams {
  std::ostream& out;
  std::ostream& err;
};

// Runs one command line (without the program name); the exit status:
// 0 done, 1 refused or failed, 2 usage. What the command does goes to
// `streams`; --help, --version and a refused command line go to the
// process's standard streams, as every program's do.
int run(const std::vector<std::string>& args, client::RegistryHelpers& registry, applet::DeviceAccess& device,
        platform::Loop& loop, Streams streams);

}  // namespace koralcfg
