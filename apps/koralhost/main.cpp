// koralhost: one simulated PC Card adapter under KORALNDS, brought up from
// keywords, shown, run for a few seconds and halted.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "apps/koralhost/adapter_report.h"
#include "apps/koralhost/host_options.h"
#include "drivers/pccard/koralnds.h"
#include "platform/ndis/ndis_host.h"
#include "sim/mac/mac_firmware.h"
#include "sim/mac/mac_register_front_end.h"

int main(int argc, char** argv) {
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

  const NDIS_STATUS loaded = host.load_driver(pccard::DriverEntry);
  if (loaded != NDIS_STATUS_SUCCESS) {
    std::cout << "KORALNDS did not load: " << koralhost::status_name(loaded) << "\nerror log\n"
              << koralhost::describe_error_log(host.driver_error_log());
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
  host.on_status([](platform::NdisHost::AdapterId, NDIS_STATUS status) {
    std::cout << "  indication: " << koralhost::status_name(status) << "\n";
  });
  const auto init = host.initialize_adapter(config);
  if (init.status != NDIS_STATUS_SUCCESS) {
    std::cout << "simulated PC Card at " << where << ": initialise failed: " << koralhost::status_name(init.status)
              << "\nerror log\n"
              << koralhost::describe_error_log(host.reports(init.id).error_log);
    return 1;
  }
  const auto& adapter = *static_cast<const core::AdapterContext*>(host.adapter_context(init.id));
  std::cout << "simulated PC Card at " << where << ": initialised\n"
            << koralhost::describe_adapter(adapter) << "error log\n"
            << koralhost::describe_error_log(host.reports(init.id).error_log);

  std::cout << "running for " << options.seconds << " s\n" << std::flush;
  loop.run_for(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(options.seconds)));
  std::cout << "after " << options.seconds << " s: link state " << koralhost::link_state_name(adapter.link_state)
            << ", media " << (adapter.disconnect_reported ? "disconnected" : "connected") << "\n";

  host.halt(init.id);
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
