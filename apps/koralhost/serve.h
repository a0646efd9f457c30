#pragma once
// `koralhost serve`: the driver host as a long-running service.

#include <string>

#include "apps/koralhost/driver_service.h"
#include "apps/koralhost/host_options.h"

namespace koralhost {

struct ServeOptions {
  ServiceOptions service;
  std::string socket;    // empty: the default place
  std::string registry;  // empty: the default file
};

// Adds the `serve` command to koralhost's command line: the service's own
// options, and the keywords, keyword files and access point as the one-shot
// run takes them. `serve` is filled in when the command is parsed.
CLI::App* add_serve_command(CLI::App& app, ServeOptions& serve);

// Runs the service until SIGTERM or SIGINT; the exit status.
int serve_main(const ServeOptions& options);

}  // namespace koralhost
