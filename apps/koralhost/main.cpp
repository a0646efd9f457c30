// koralhost: one simulated adapter (a PC Card under KORALNDS or a USB adapter
// under KORALUSB), brought up from keywords, shown, run for a few seconds and
// halted. Around it lies the simulated air with one access point; the adapter
// associates, pings the host behind the access point, and the air can be
// captured to a file.
#include <array>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/koralhost/adapter_report.h"
#include "apps/koralhost/air_setup.h"
#include "apps/koralhost/host_options.h"
#include "apps/koralhost/ping_session.h"
#include "apps/koralhost/serve.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/receive/packet_filter.h"
#include "platform/ndis/ndis_host.h"
#include "platform/ndis/status_names.h"
#include "platform/system/stop_signals.h"
#include "sim/adapter/simulated_adapter.h"

namespace {

// If the serve subcommand was given, hands off to it. Otherwise runs the one-shot sequence: build
// the simulated host and card, add the access point, load the driver, initialise, run, report,
// halt, and return the exit status.
int run(int argc, char** argv) {
  koralhost::Options options;
  koralhost::ServeOptions serve;
  const auto app = koralhost::command_line(options);
  CLI::App* serve_command = koralhost::add_serve_command(*app, serve);
  // koral_cli::parse yields a status when parsing alone ends the run, and yields nothing when the
  // run should go on.
  if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;
  // With the serve subcommand given, the one-shot options are not used at all.
  if (serve_command->parsed()) return koralhost::serve_main(serve);

  platform::RealLoop loop;
  // An interrupt ends the run early; the adapter is still halted and shown.
  platform::StopSignals stop;
  // The descriptor is watched only when it is valid. run_until below ends as soon as received()
  // turns nonzero.
  if (stop.fd() >= 0) loop.watch_fd(stop.fd(), platform::kReadable, [&](unsigned) { stop.take(); });
  sim::AdapterHost system{loop, options.bus};
  platform::NdisHost& host = system.ndis();
  sim::SimulatedAdapter device{system, sim::CardSlot{options.io_base, options.irq}};
  // A card that cannot sit at the asked I/O base ends the run with status 2, the usage status.
  if (!device.inserted()) {
    std::cerr << "koralhost: the card cannot sit at I/O 0x" << std::hex << options.io_base << "\n";
    return 2;
  }
  // One keyword store feeds both the access point's defaults and the driver's initialise, so both
  // see the same values.
  const platform::KeywordStore keywords = sim::keyword_store(options.keywords);
  const sim::Air::Id ap = device.add_access_point(koralhost::access_point_wish(options), keywords);
  const sim::AccessPointConfig& ap_config = device.air().access_point(ap);
  // The capture opens before the driver loads, so frames from the start of the run can be
  // captured; if it cannot be written, the run ends with status 2.
  if (!options.capture.empty() && !device.capture_to(options.capture, static_cast<std::uint32_t>(std::time(nullptr)))) {
    std::cerr << "koralhost: cannot write the capture '" << options.capture << "'\n";
    return 2;
  }
  std::cout << koralhost::describe_access_point(ap_config);

  const std::string driver(sim::driver_name(options.bus));
  const NDIS_STATUS loaded = system.load_driver();
  // A driver that fails to load ends the run with status 1 after its error log is printed.
  if (loaded != NDIS_STATUS_SUCCESS) {
    std::cout << driver << " did not load: " << platform::status_words(loaded) << "\nerror log\n"
              << koralhost::describe_error_log(host.driver_error_log().entries());
    return 1;
  }

  // Declared empty before route_reports, which keeps a reference to this pointer. Indications
  // during initialise are printed, but they reach no session until one is made below.
  std::unique_ptr<koralhost::PingSession> pings;
  koralhost::route_reports(host, pings, [](NDIS_STATUS status) {
    std::cout << "  indication: " << platform::status_words(status) << "\n";
  });
  const auto init = device.initialize(keywords);
  if (init.status != NDIS_STATUS_SUCCESS) {
    std::cout << "simulated " << device.where() << ": initialise failed: " << platform::status_words(init.status)
              << "\nerror log\n"
              << koralhost::describe_error_log(host.reports(init.id).error_log.entries());
    return 1;
  }
  const core::AdapterContext& adapter = device.context();
  // What a bound protocol asks for first: its own frames and broadcasts.
  std::uint32_t filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
  const auto set_filter = host.set_information(init.id, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter);
  // A refused filter is only reported; the run goes on.
  if (set_filter.status != NDIS_STATUS_SUCCESS) {
    std::cout << "  the packet filter was refused: " << platform::status_words(set_filter.status) << "\n";
  }
  std::cout << "simulated " << device.where() << ": initialised\n"
            << koralhost::describe_adapter(adapter) << "error log\n"
            << koralhost::describe_error_log(host.reports(init.id).error_log.entries());

  // The session is made only after initialise succeeds, because it reads the station's address
  // through the adapter's context.
  pings = std::make_unique<koralhost::PingSession>(loop, host, init.id, koralhost::kStationIp, ap_config.host_ip,
                                                   options.pings, std::cout);
  // The media may have connected during initialise already (ad hoc modes).
  if (!adapter.disconnect_reported) pings->on_status(NDIS_STATUS_MEDIA_CONNECT);
  // Watches the adapter's context, which the halt frees: it goes first.
  std::optional<koralhost::LinkWatch> watch;
  watch.emplace(loop, adapter, std::cout);
  // Sets two timers: the access point leaves at S and returns at S+2 s. A time beyond --seconds
  // falls outside the run.
  if (options.drop_at) {
    using namespace std::chrono_literals;
    const auto at = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(*options.drop_at));
    loop.add_timer(at, [&] {
      std::cout << "  air: the access point leaves the station's reach\n";
      device.air().set_in_range(ap, false);
    });
    loop.add_timer(at + 2s, [&] {
      std::cout << "  air: the access point is back\n";
      device.air().set_in_range(ap, true);
    });
  }

  std::cout << "running for " << options.seconds << " s\n" << std::flush;
  const platform::TimePoint started = loop.now();
  // Runs the loop until a stop signal has been taken or the requested seconds have passed,
  // whichever comes first.
  device.run_until([&] { return stop.received() != 0; },
                   std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(options.seconds)));
  std::array<std::uint16_t, 32> statistics{};
  // Copies the firmware's 32 counters after the run, for the traffic report.
  device.with_firmware([&](sim::MacFirmware& firmware) { statistics = firmware.statistics(); });
  std::ostringstream ran;
  // The measured run time, with one decimal, is shown only when a signal cut the run short;
  // otherwise the requested seconds are printed.
  ran << std::fixed << std::setprecision(1)
      << std::chrono::duration<double>(loop.now() - started).count();
  if (stop.received()) {
    std::cout << "interrupted (" << platform::stop_signal_name(stop.received()) << ") after " << ran.str() << " s of "
              << options.seconds << " s\n";
  }
  std::cout << "after ";
  if (stop.received()) {
    std::cout << ran.str();
  } else {
    std::cout << options.seconds;
  }
  std::cout << " s: link state " << koralhost::link_state_name(adapter.link_state)
            << ", media " << (adapter.disconnect_reported ? "disconnected" : "connected") << "\n"
            << koralhost::describe_traffic(pings->counts(), adapter, statistics, device.air(), ap);
  if (sim::PcapWriter* capture = device.capture()) {
    // Flushed before the frame count is printed, so the file on disk holds the frames reported.
    capture->flush();
    std::cout << "capture: " << capture->frames() << " frames of the air in " << options.capture << "\n";
  }

  watch.reset();
  device.halt();
  // Packets the driver never completed, even after the halt, are counted before the session that
  // owns them is freed.
  if (pings->outstanding() != 0) std::cout << "  " << pings->outstanding() << " packets were never completed\n";
  // The session is freed only after the halt; its destructor cancels any pending ARP or ping
  // timer.
  pings.reset();
  const auto& reports = host.reports(init.id);
  bool enabled = false;
  bool interrupts = false;
  // The firmware state read after the halt shows whether the halt disabled the port and masked
  // interrupts; the USB line leaves the interrupt mask out.
  device.with_firmware([&](sim::MacFirmware& firmware) {
    enabled = firmware.port_enabled();
    interrupts = firmware.interrupt_enable() != 0;
  });
  if (options.bus == sim::AdapterBus::Usb) {
    std::cout << "halted: adapter " << (enabled ? "still enabled" : "disabled");
  } else {
    std::cout << "halted: card " << (enabled ? "still enabled" : "disabled") << ", interrupts "
              << (interrupts ? "still enabled" : "masked");
  }
  // Interrupted, the run ends as shells expect of an interrupted program.
  const int interrupted = stop.received() ? 128 + stop.received() : 0;
  // An interrupt's status wins over leftovers: SIGINT (2) gives 130 either way. An uninterrupted
  // run gives 0 when nothing was left behind and 1 otherwise.
  if (reports.left_behind.empty()) {
    std::cout << ", everything given back\n";
    return interrupted;
  }
  std::cout << ", left behind:";
  for (const auto& what : reports.left_behind) std::cout << " " << what;
  std::cout << "\n";
  return interrupted ? interrupted : 1;
}

}  // namespace

// Any exception escaping run is printed after the program's name and ends the process with status
// 1.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "koralhost: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "koralhost: failed for an unknown reason\n";
  }
  return 1;
}
