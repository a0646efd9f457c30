// koralreq: one simulated PC Card adapter under KORALNDS, brought up from
// keywords, and the information requests named on the command line sent to
// it in order, each answer shown as it came back.
#include <iostream>
#include <string>
#include <vector>

#include "apps/koralreq/request_tool.h"
#include "drivers/pccard/koralnds.h"
#include "platform/ioc/koralioc.h"
#include "platform/ndis/ndis_host.h"
#include "sim/mac/pc_card.h"

namespace {
constexpr std::uint64_t kIoBase = 0x300;
constexpr std::uint32_t kIrq = 10;
}  // namespace

int main(int argc, char** argv) {
  const auto parsed = koralreq::parse_plan(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "koralreq: " << *error << "\nTry 'koralreq --help'.\n";
    return 2;
  }
  const auto& plan = std::get<koralreq::Plan>(parsed);
  if (plan.help) {
    std::cout << koralreq::usage();
    return 0;
  }

  if (plan.adapter) {
    // A running host's adapter, the way the utilities reach it.
    std::uint32_t cookie = 0;
    const int handle = MacOpen(plan.adapter->c_str(), &cookie);
    if (handle < 0) {
      const auto error = MacGetLastError();
      std::cerr << "koralreq: " << (error == 2 ? "no driver host is running" : "no adapter " + *plan.adapter + " on the driver host")
                << " (error " << error << ")\n";
      return 1;
    }
    bool broken = false;
    const koralreq::Sender send = [&](bool, NDIS_OID oid, koralreq::Bytes buffer) {
      std::uint32_t count = 0;
      const bool ok = MacIoctl(handle, oid, buffer.empty() ? nullptr : buffer.data(),
                               static_cast<std::uint32_t>(buffer.size()), &count);
      const std::uint32_t status = ok ? NDIS_STATUS_SUCCESS : MacGetLastError();
      // The system's own error codes are small numbers: the host, not the driver, failed.
      if (!ok && status < 0x10000) broken = true;
      return koralreq::Result{status, ok ? count : 0, count, std::move(buffer)};
    };
    for (const auto& step : plan.steps) {
      std::cout << koralreq::run_step(step, send);
      if (broken) {
        std::cerr << "koralreq: the driver host stopped answering (error " << MacGetLastError() << ")\n";
        return 1;
      }
    }
    MacClose(plan.adapter->c_str(), cookie, handle);
    return 0;
  }

  // Virtual time: the adapter's waits are stalls of its own clock, and no
  // request needs the wall clock to move.
  platform::VirtualLoop loop;
  platform::IoBus bus{loop};
  sim::PcCard card{bus, kIoBase};
  platform::NdisHost host{loop, bus};
  if (!card.insert()) {
    std::cerr << "koralreq: the card cannot be inserted\n";
    return 1;
  }
  card.firmware().on_interrupt = [&] { host.interrupt(kIrq); };
  if (host.load_driver(pccard::DriverEntry) != NDIS_STATUS_SUCCESS) {
    std::cerr << "koralreq: KORALNDS did not load\n";
    return 1;
  }

  platform::AdapterConfig config;
  for (const auto& [name, value] : plan.keywords) config.keywords.set(name, value);
  NdisResource port;
  port.Type = CmResourceTypePort;
  port.Start = kIoBase;
  port.Length = card.registers().span();
  NdisResource irq;
  irq.Type = CmResourceTypeInterrupt;
  irq.Vector = irq.Level = kIrq;
  config.resources = std::vector<NdisResource>{port, irq};
  const auto init = host.initialize_adapter(config);
  if (init.status != NDIS_STATUS_SUCCESS) {
    std::cout << "initialise failed: " << koralreq::status_name(init.status) << "\n";
    return 1;
  }

  const koralreq::Sender send = [&](bool as_set, NDIS_OID oid, koralreq::Bytes buffer) {
    void* data = buffer.empty() ? nullptr : buffer.data();
    const auto length = static_cast<unsigned>(buffer.size());
    const auto r = as_set ? host.set_information(init.id, oid, data, length)
                          : host.query_information(init.id, oid, data, length);
    // Whatever the adapter does meanwhile (events, the tick) is served
    // before the next request.
    loop.dispatch_pending();
    return koralreq::Result{r.status, r.done, r.needed, std::move(buffer)};
  };
  for (const auto& step : plan.steps) std::cout << koralreq::run_step(step, send);

  host.halt(init.id);
  return 0;
}
