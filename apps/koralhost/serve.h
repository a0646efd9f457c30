#pragma once
// `koralhost serve`: the driver host as a long-running service.

#include <string>
#include <variant>
#include <vector>

#include "apps/koralhost/driver_service.h"
#include "apps/koralhost/host_options.h"

namespace koralhost {

struct ServeOptions {
  ServiceOptions service;
  std::string socket;    // empty: the default place
  std::string registry;  // empty: the default file
  bool help = false;
};

// The arguments after "serve".
std::variant<ServeOptions, UsageError> parse_serve_options(const std::vector<std::string>& args);
std::string serve_usage();

// Runs the service until SIGTERM or SIGINT; the exit status.
int serve_main(const std::vector<std::string>& args);

}  // namespace koralhost
