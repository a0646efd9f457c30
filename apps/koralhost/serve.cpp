#include "apps/koralhost/serve.h"

#include <iostream>
#include <stdexcept>

#include "apps/koralhost/air_setup.h"
#include "platform/ioc/ioc_server.h"
#include "platform/ioc/ioc_socket.h"
#include "platform/system/stop_signals.h"

namespace koralhost {

std::variant<ServeOptions, UsageError> parse_serve_options(const std::vector<std::string>& args) {
  ServeOptions serve;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      serve.help = true;
    } else if (a == "--cards") {
      std::string v;
      if (!value(v) || v.empty() || v.size() > 1 || v[0] < '1' || v[0] > '4') {
        return UsageError{"--cards wants a number of PC Card adapters from 1 to 4"};
      }
      serve.service.cards = v[0] - '0';
    } else if (a == "--socket") {
      if (!value(serve.socket) || serve.socket.empty()) return UsageError{"--socket wants a path"};
    } else if (a == "--bus") {
      // One bus per adapter, separated by commas; the last goes on.
      std::string v;
      serve.service.buses.clear();
      if (value(v)) {
        for (std::size_t start = 0; start <= v.size();) {
          const std::size_t comma = std::min(v.find(',', start), v.size());
          const auto bus = sim::adapter_bus_named(v.substr(start, comma - start));
          if (!bus) {
            serve.service.buses.clear();
            break;
          }
          serve.service.buses.push_back(*bus);
          start = comma + 1;
        }
      }
      if (serve.service.buses.empty()) return UsageError{"--bus wants pccard or usb, or one per adapter: pccard,usb"};
    } else if (a == "--neighbours") {
      std::string v;
      if (!value(v) || v.size() != 1 || v[0] < '0' || v[0] > '8') {
        return UsageError{"--neighbours wants a number of further access points from 0 to 8"};
      }
      serve.service.neighbours = v[0] - '0';
    } else if (a == "--tap") {
      if (!value(serve.service.tap_prefix) || serve.service.tap_prefix.empty() || serve.service.tap_prefix.size() > 14) {
        return UsageError{"--tap wants the start of the interfaces' names (1 to 14 characters)"};
      }
    } else if (a == "--registry") {
      if (!value(serve.registry) || serve.registry.empty()) return UsageError{"--registry wants a file"};
    } else if (a == "-w" || a == "--capture") {
      if (!value(serve.service.capture) || serve.service.capture.empty()) return UsageError{a + " wants a file"};
    } else if (a == "-s" || a == "--seconds" || a == "-p" || a == "--pings" ||
               a == "--drop-at" || a == "--io-base" || a == "--irq") {
      return UsageError{a + " is not an option of serve"};
    } else {
      rest.push_back(a);
    }
  }
  // Keywords, keyword files and the access point: as the one-shot host takes them.
  auto parsed = parse_options(rest);
  if (auto* error = std::get_if<UsageError>(&parsed)) return *error;
  auto& options = std::get<Options>(parsed);
  serve.service.keywords = std::move(options.keywords);
  serve.service.access_point = access_point_wish(options);
  return serve;
}

std::string serve_usage() {
  return "usage: koralhost serve [options] [Keyword=Value ...]\n"
         "Runs PC Card adapters under KORALNDS, or USB adapters under KORALUSB,\n"
         "on the simulated air as a service:\n"
         "installs them in the registry as the Windows family in effect does\n"
         "($KORAL_WINDOWS: 95/98/ME, NT4, 2000/XP; default 2000/XP), reads each\n"
         "adapter's keywords from its parameters key at initialise, and serves the\n"
         "device access library KORALIOC until SIGTERM or SIGINT, when the\n"
         "adapters are halted. SIGUSR1 takes the access points out of the\n"
         "adapters' reach, SIGUSR2 brings them back.\n"
         "      --bus BUS,...    pccard (default) or usb, one per adapter, the last\n"
         "                       going on: --cards 2 --bus pccard,usb\n"
         "      --cards N        adapters (1 to 4, default 1)\n"
         "      --socket PATH    where KORALIOC connects (default $KORAL_IOC_SOCKET,\n"
         "                       else $XDG_RUNTIME_DIR/koral/ioc.sock, else\n"
         "                       /tmp/koral-<uid>/ioc.sock)\n"
         "      --neighbours N   N further access points (0 to 8) of other networks on\n"
         "                       other channels, for a site survey\n"
         "      --tap PREFIX     put adapter i behind the TAP interface PREFIXi, carrying\n"
         "                       the system's own traffic (needs root)\n"
         "  -w, --capture FILE   everything on the air into FILE (pcap, 802.11), written\n"
         "                       when the service stops\n"
         "      --registry FILE  the registry (default $KORAL_REGISTRY, else\n"
         "                       $XDG_STATE_HOME/koral/registry.db)\n"
         "  -f, --keywords FILE  keywords written to every adapter's parameters key\n"
         "      --ap-ssid TEXT   SSID of the access point (default: the first adapter's SSID keyword)\n"
         "      --ap-channel N   its channel (default 6)\n"
         "      --ap-key HEX     its WEP key (default: the keys the WEP keywords spell)\n"
         "  -h, --help\n"
         "Exit status: 0 stopped cleanly by SIGTERM or SIGINT, 1 no adapter came up or one\n"
         "was not halted cleanly, 2 usage, 3 the registry or the socket cannot be used.\n";
}

int serve_main(const std::vector<std::string>& args) {
  const auto parsed = parse_serve_options(args);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::cerr << "koralhost serve: " << error->message << "\nTry 'koralhost serve --help'.\n";
    return 2;
  }
  const auto& options = std::get<ServeOptions>(parsed);
  if (options.help) {
    std::cout << serve_usage();
    return 0;
  }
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
    if (!service.start()) return 1;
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
    loop.run();
    // A service ends on a signal: that is its clean stop, not an interruption.
    std::cout << "stopping on " << platform::stop_signal_name(signals.received()) << ": " << server.counts().requests
              << " requests served, " << server.counts().refused_peers << " connections of other users refused, "
              << server.counts().refused_messages << " malformed messages refused\n";
    return service.stop() ? 0 : 1;
  } catch (const platform::RegistryError& e) {
    std::cerr << "koralhost serve: " << e.what() << "\n";
  } catch (const platform::ioc::ServerError& e) {
    std::cerr << "koralhost serve: " << e.what() << "\n";
  }
  return 3;
}

}  // namespace koralhost
