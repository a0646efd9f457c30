// koralhost: one simulated PC Card adapter under KORALNDS, brought up from
// keywords, shown, run for a few seconds and halted. Around it lies the
// simulated air with one access point; the adapter associates, pings the
// host behind the access point, and the air can be captured to a file.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/koralhost/adapter_report.h"
#include "apps/koralhost/air_setup.h"
#include "apps/koralhost/host_options.h"
#include "apps/koralhost/ping_session.h"
#include "apps/koralhost/serve.h"
#include "drivers/core/requests/oids.h"
#include "drivers/core/receive/packet_filter.h"
#include "drivers/pccard/koralnds.h"
#include "platform/ndis/ndis_host.h"
#include "sim/air/air.h"
#include "sim/air/pcap_writer.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/mac_register_front_end.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "serve") {
    return koralhost::serve_main(std::vector<std::string>(argv + 2, argv + argc));
  }
  const auto parsed = koralhost::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<koralhost::UsageError>(&parsed)) {
    std::cerr << "koralhost: " << error->message << "\n" << "Try 'koralhost --help'.\n";
    return 2;
  }
  const auto& options = std::get<koralhost::Options>(parsed);
  if (options.help) {
    std::cout << koralhost::usage();
    return 0;
  }

  platform::RealLoop loop;
  platform::IoBus bus{loop};
  sim::MacFirmware firmware{[&] { return bus.now(); }};
  sim::MacRegisterFrontEnd card{firmware, [&] { return bus.now(); }};
  platform::NdisHost host{loop, bus};
  if (!bus.attach(options.io_base, card.span(), card)) {
    std::cerr << "koralhost: the card cannot sit at I/O 0x" << std::hex << options.io_base << "\n";
    return 2;
  }
  firmware.on_interrupt = [&] { host.interrupt(options.irq); };

  sim::Air air{loop, firmware};
  air.set_log_capacity(0);
  const sim::AccessPointConfig ap_config = koralhost::access_point_for(options, firmware);
  const sim::Air::Id ap = air.add_access_point(ap_config);
  std::unique_ptr<sim::PcapWriter> capture;
  if (!options.capture.empty()) {
    capture = std::make_unique<sim::PcapWriter>(options.capture, static_cast<std::uint32_t>(std::time(nullptr)));
    if (!capture->ok()) {
      std::cerr << "koralhost: cannot write the capture '" << options.capture << "'\n";
      return 2;
    }
    air.capture_to(capture.get());
  }
  std::cout << koralhost::describe_access_point(ap_config);

  const NDIS_STATUS loaded = host.load_driver(pccard::DriverEntry);
  if (loaded != NDIS_STATUS_SUCCESS) {
    std::cout << "KORALNDS did not load: " << koralhost::status_name(loaded) << "\nerror log\n"
              << koralhost::describe_error_log(host.driver_error_log().entries());
    return 1;
  }

  platform::AdapterConfig config;
  for (const auto& [name, value] : options.keywords) config.keywords.set(name, value);
  NdisResource port;
  port.Type = CmResourceTypePort;
  port.Start = options.io_base;
  port.Length = card.span();
  NdisResource irq;
  irq.Type = CmResourceTypeInterrupt;
  irq.Vector = irq.Level = options.irq;
  config.resources = std::vector<NdisResource>{port, irq};

  char where[64];
  std::snprintf(where, sizeof where, "I/O 0x%llX, interrupt %u", static_cast<unsigned long long>(options.io_base),
                options.irq);
  std::unique_ptr<koralhost::PingSession> pings;
  host.on_status([&](platform::NdisHost::AdapterId, NDIS_STATUS status) {
    std::cout << "  indication: " << koralhost::status_name(status) << "\n";
    if (pings) pings->on_status(status);
  });
  host.on_receive([&](platform::NdisHost::AdapterId, const platform::ReceiveIndication& indication) {
    if (pings) pings->on_receive(indication);
  });
  host.on_send_complete([&](platform::NdisHost::AdapterId, NdisPacket* packet, NDIS_STATUS status) {
    if (pings) pings->on_send_complete(packet, status);
  });
  const auto init = host.initialize_adapter(config);
  if (init.status != NDIS_STATUS_SUCCESS) {
    std::cout << "simulated PC Card at " << where << ": initialise failed: " << koralhost::status_name(init.status)
              << "\nerror log\n"
              << koralhost::describe_error_log(host.reports(init.id).error_log.entries());
    return 1;
  }
  const auto& adapter = *static_cast<const core::AdapterContext*>(host.adapter_context(init.id));
  // What a bound protocol asks for first: its own frames and broadcasts.
  std::uint32_t filter = core::packet_type::kDirected | core::packet_type::kBroadcast;
  const auto set_filter = host.set_information(init.id, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter);
  if (set_filter.status != NDIS_STATUS_SUCCESS) {
    std::cout << "  the packet filter was refused: " << koralhost::status_name(set_filter.status) << "\n";
  }
  std::cout << "simulated PC Card at " << where << ": initialised\n"
            << koralhost::describe_adapter(adapter) << "error log\n"
            << koralhost::describe_error_log(host.reports(init.id).error_log.entries());

  pings = std::make_unique<koralhost::PingSession>(loop, host, init.id, koralhost::kStationIp, ap_config.host_ip,
                                                   options.pings, std::cout);
  // The media may have connected during initialise already (ad hoc modes).
  if (!adapter.disconnect_reported) pings->on_status(NDIS_STATUS_MEDIA_CONNECT);
  koralhost::LinkWatch watch{loop, adapter, std::cout};
  if (options.drop_at) {
    using namespace std::chrono_literals;
    const auto at = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(*options.drop_at));
    loop.add_timer(at, [&] {
      std::cout << "  air: the access point leaves the station's reach\n";
      air.set_in_range(ap, false);
    });
    loop.add_timer(at + 2s, [&] {
      std::cout << "  air: the access point is back\n";
      air.set_in_range(ap, true);
    });
  }

  std::cout << "running for " << options.seconds << " s\n" << std::flush;
  loop.run_for(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(options.seconds)));
  std::cout << "after " << options.seconds << " s: link state " << koralhost::link_state_name(adapter.link_state)
            << ", media " << (adapter.disconnect_reported ? "disconnected" : "connected") << "\n"
            << koralhost::describe_traffic(pings->counts(), adapter, firmware, air, ap);
  if (capture) {
    capture->flush();
    std::cout << "capture: " << capture->frames() << " frames of the air in " << options.capture << "\n";
  }

  host.halt(init.id);
  if (pings->outstanding() != 0) std::cout << "  " << pings->outstanding() << " packets were never completed\n";
  pings.reset();
  const auto& reports = host.reports(init.id);
  std::cout << "halted: card " << (firmware.port_enabled() ? "still enabled" : "disabled") << ", interrupts "
            << (firmware.interrupt_enable() == 0 ? "masked" : "still enabled");
  if (reports.left_behind.empty()) {
    std::cout << ", everything given back\n";
    return 0;
  }
  std::cout << ", left behind:";
  for (const auto& what : reports.left_behind) std::cout << " " << what;
  std::cout << "\n";
  return 1;
}
