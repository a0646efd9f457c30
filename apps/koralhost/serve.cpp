/*
 * Builds the `serve` subcommand of koralhost's command line and runs the service it describes.
 * add_serve_command binds the service's own options straight into a ServeOptions, borrows the
 * one-shot host's adapter options into a shared Options, and copies keywords, buses and the access
 * point wish into `serve.service` once the command is parsed. serve_main then resolves the Windows
 * family, watches signals, opens the registry, and builds the DriverService and the IOC server on
 * one RealLoop. It runs that loop until a stop signal, mapping each failure to exit status 1, 2 or
 * 3.
 */
#include "apps/koralhost/serve.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "apps/koralhost/air_setup.h"
#include "platform/ioc/ioc_server.h"
#include "platform/ioc/ioc_socket.h"
#include "platform/system/stop_signals.h"

namespace koralhost {

CLI::App* add_serve_command(CLI::App& app, ServeOptions& serve) {
  // The one-shot run's options, given before the command, are not the service's.
  std::vector<CLI::Option*> one_shot = app.get_options();
  auto* command = app.add_subcommand("serve", "The driver host as a service (koralhost serve --help)");
  command->add_option("--cards", serve.service.cards, "PC Card adapters")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(1, 4));
  // Refuses an empty value such as `--socket=`, which would otherwise quietly mean the default
  // place, since serve_main treats an empty socket or registry path that way.
  const CLI::Validator given([](std::string& text) { return text.empty() ? "wants a value" : std::string(); }, "", "");
  command
      ->add_option("--socket", serve.socket,
                   "Where KORALIOC connects (default $KORAL_IOC_SOCKET, else $XDG_RUNTIME_DIR/koral/ioc.sock, else "
                   "/tmp/koral-<uid>/ioc.sock)")
      ->type_name("PATH")
      ->check(given);
  command
      ->add_option("--registry", serve.registry,
                   "The registry (default $KORAL_REGISTRY, else $XDG_STATE_HOME/koral/registry.db)")
      ->type_name("FILE")
      ->check(given);
  command->add_option("--neighbours", serve.service.neighbours,
                      "Further access points of other networks on other channels, for a site survey")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(0, 8));
  command
      ->add_option("--tap", serve.service.tap_prefix,
                   "Put adapter i behind the TAP interface PREFIXi, carrying the system's own traffic (needs root)")
      ->type_name("PREFIX")
      ->check(CLI::Validator(
          [](std::string& text) {
            // Bounds the prefix so that the prefix plus the adapter index still fits a kernel
            // interface name: with at most 4 cards the index is a single digit.
            return text.empty() || text.size() > 14 ? "wants 1 to 14 characters" : std::string();
          },
          "", ""));
  command
      ->add_option("-w,--capture", serve.service.capture,
                   "Everything on the air into FILE (pcap, 802.11), written when the service stops")
      ->type_name("FILE")
      ->check(given);
  // Keywords, keyword files and the access point: as the one-shot host
  // takes them, handed to the service once the command is complete.
  auto air = std::make_shared<Options>();
  // `air` and `buses` live in shared_ptrs because the callback below outlives this function and
  // must still own what the parser fills in.
  add_adapter_options(*command, *air);
  // One bus per adapter here, where the one-shot run has one adapter.
  if (CLI::Option* one_bus = command->get_option_no_throw("--bus")) command->remove_option(one_bus);
  auto buses = std::make_shared<std::vector<std::string>>();
  // With the comma delimiter and TakeAll, `--bus pccard,usb` and `--bus pccard --bus usb` both
  // give two entries.
  command
      ->add_option("--bus", *buses,
                   "pccard (default) or usb, one per adapter, the last going on: --cards 2 --bus pccard,usb")
      ->type_name("BUS,...")
      ->delimiter(',')
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::Validator(
          [](std::string& word) { return sim::adapter_bus_named(word) ? std::string() : "wants pccard or usb"; }, "",
          ""));
  // Runs once `serve` is fully parsed. `serve` is captured by reference, so the caller's
  // ServeOptions must outlive parsing. The buses are replaced only when given; otherwise the
  // service's defaults stay. Dereferencing adapter_bus_named is sound here because the validator
  // already accepted each word.
  command->callback([air, buses, &serve] {
    serve.service.keywords = air->keywords;
    if (!buses->empty()) {
      serve.service.buses.clear();
      for (const auto& word : *buses) serve.service.buses.push_back(*sim::adapter_bus_named(word));
    }
    serve.service.access_point = access_point_wish(*air);
  });
  // Each top-level option except help and version is made exclusive with `serve`. Any that `serve`
  // does not itself define, and that is not positional, also gets a hidden twin that throws as
  // soon as it is parsed. It takes zero or one value, so `serve --pings 3` is reported by name.
  for (CLI::Option* option : one_shot) {
    if (option == app.get_help_ptr() || option == app.get_version_ptr()) continue;
    command->excludes(option);
    // Given after the command, the one-shot run's own options are named as
    // such, before anything else about the command line is said.
    if (option->get_positional() || command->get_option_no_throw(option->get_name()) != nullptr) continue;
    const std::string name = option->get_name();
    command
        ->add_option_function<std::string>(
            option->get_name(false, true),
            [name](const std::string&) { throw CLI::ValidationError(name + " is not an option of serve"); })
        ->expected(0, 1)
        ->group("")
        ->trigger_on_parse();
  }
  command->footer(
      "Runs PC Card adapters under KORALNDS, or USB adapters under KORALUSB, on the\n"
      "simulated air as a service: installs them in the registry as the Windows family\n"
      "in effect does ($KORAL_WINDOWS: 95/98/ME, NT4, 2000/XP; default 2000/XP), reads\n"
      "each adapter's keywords from its parameters key at initialise, and serves the\n"
      "device access library KORALIOC until SIGTERM or SIGINT, when the adapters are\n"
      "halted. SIGUSR1 takes the access points out of the adapters' reach, SIGUSR2\n"
      "brings them back.\n"
      "Exit status: 0 stopped cleanly by SIGTERM or SIGINT, 1 no adapter came up or one\n"
      "was not halted cleanly, 2 usage, 3 the registry or the socket cannot be used.");
  return command;
}

// Exit status 2 when platform::windows_family throws invalid_argument, the usage case of the
// footer.
int serve_main(const ServeOptions& options) {
  platform::WindowsFamily family;
  try {
    family = platform::windows_family();
  } catch (const std::invalid_argument& e) {
    std::cerr << "koralhost serve: " << e.what() << "\n";
    return 2;
  }

  // SIGTERM and SIGINT arrive as a descriptor the loop watches.
  // SIGUSR1 and SIGUSR2 move the access points out of reach and back.
  platform::StopSignals signals({SIGUSR1, SIGUSR2});
  // A negative descriptor means the signals could not be set up for watching, so nothing is
  // started.
  if (signals.fd() < 0) {
    std::cerr << "koralhost serve: cannot watch for signals\n";
    return 1;
  }

  try {
    platform::Registry registry(options.registry.empty() ? platform::Registry::default_location()
                                                         : std::filesystem::path(options.registry));
    platform::RealLoop loop;
    std::cout << "Windows family " << platform::windows_family_name(family) << ", registry " << registry.file().string()
              << "\n";
    DriverService service(loop, registry, family, options.service, std::cout);
    // The socket first: a second host gives up before it touches any adapter.
    platform::ioc::Server server(loop, service,
                                 options.socket.empty() ? platform::ioc::default_socket_path()
                                                        : std::filesystem::path(options.socket));
    // A false start means no adapter came up (status 1). The server already exists by now, as the
    // ordering comment above requires.
    if (!service.start()) return 1;
    // `take` yields the signal that arrived. SIGUSR1 takes the access points out of range and
    // SIGUSR2 brings them back, and the loop keeps running. Any other nonzero number, SIGTERM or
    // SIGINT, quits the loop; zero does nothing.
    loop.watch_fd(signals.fd(), platform::kReadable, [&](unsigned) {
      const int number = signals.take();
      if (number == SIGUSR1 || number == SIGUSR2) {
        std::cout << (number == SIGUSR1 ? "air: the access points leave the adapters' reach\n"
                                        : "air: the access points are back\n")
                  << std::flush;
        service.set_access_points_in_range(number == SIGUSR2);
        return;
      }
      if (number) loop.quit();
    });
    std::cout << "listening at " << server.path().string() << "\n" << std::flush;
    // Returns only after the signal handler has called quit.
    loop.run();
    // A service ends on a signal: that is its clean stop, not an interruption.
    std::cout << "stopping on " << platform::stop_signal_name(signals.received()) << ": " << server.counts().requests
              << " requests served, " << server.counts().refused_peers << " connections of other users refused, "
              << server.counts().refused_messages << " malformed messages refused\n";
    // A failed halt of any adapter gives status 1.
    return service.stop() ? 0 : 1;
  } catch (const platform::RegistryError& e) {
    std::cerr << "koralhost serve: " << e.what() << "\n";
  } catch (const platform::ioc::ServerError& e) {
    std::cerr << "koralhost serve: " << e.what() << "\n";
  }
  // Reached only from the two catches: registry or socket unusable. Other exceptions propagate.
  return 3;
}

}  // namespace koralhost
