// koralreq: one simulated adapter (a PC Card under KORALNDS, or a USB adapter
// under KORALUSB), brought up from keywords, and the information requests named on the command line sent to
// it in order, each answer shown as it came back.
#include <iostream>
#include <string>
#include <vector>

#include "apps/koralreq/request_tool.h"
#include "platform/ioc/ioc_errors.h"
#include "platform/ioc/koralioc.h"
#include "platform/ndis/status_names.h"
#include "sim/adapter/simulated_adapter.h"

namespace {

// "no such adapter on the driver host (error 1168)"
std::string error_text(std::uint32_t code) {
  const auto words = platform::ioc::error_words(code);
  return (words.empty() ? std::string("failed") : std::string(words)) + " (error " + std::to_string(code) + ")";
}

int run(int argc, char** argv) {
  koralreq::Plan plan;
  const auto app = koralreq::command_line(plan);
  if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;

  if (plan.adapter) {
    // A running host's adapter, the way the utilities reach it.
    std::uint32_t cookie = 0;
    const int handle = MacOpen(plan.adapter->c_str(), &cookie);
    if (handle < 0) {
      const auto error = MacGetLastError();
      std::cerr << "koralreq: cannot open adapter " << *plan.adapter << ": " << error_text(error) << "\n";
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
    bool failed = false;
    for (const auto& step : plan.steps) {
      const auto report = koralreq::run_step(step, send);
      std::cout << report.text;
      failed = failed || report.failed;
      if (broken) {
        std::cerr << "koralreq: the driver host stopped answering: " << error_text(MacGetLastError()) << "\n";
        return 1;
      }
    }
    MacClose(plan.adapter->c_str(), cookie, handle);
    return failed ? 1 : 0;
  }

  // Virtual time: the adapter's waits are stalls of its own clock, and no
  // request needs the wall clock to move.
  platform::VirtualLoop loop;
  sim::AdapterHost system{loop, plan.bus};
  sim::SimulatedAdapter device{system};
  if (!device.inserted()) {
    std::cerr << "koralreq: the card cannot be inserted\n";
    return 1;
  }
  if (system.load_driver() != NDIS_STATUS_SUCCESS) {
    std::cerr << "koralreq: " << sim::driver_name(plan.bus) << " did not load\n";
    return 1;
  }
  const auto init = device.initialize(sim::keyword_store(plan.keywords));
  if (init.status != NDIS_STATUS_SUCCESS) {
    std::cout << "initialise failed: " << platform::status_symbol(init.status) << "\n";
    return 1;
  }

  const koralreq::Sender send = [&](bool as_set, NDIS_OID oid, koralreq::Bytes buffer) {
    const auto r = device.request(as_set, oid, buffer.empty() ? nullptr : buffer.data(),
                                  static_cast<unsigned>(buffer.size()));
    return koralreq::Result{r.status, r.done, r.needed, std::move(buffer)};
  };
  bool failed = false;
  for (const auto& step : plan.steps) {
    const auto report = koralreq::run_step(step, send);
    std::cout << report.text;
    failed = failed || report.failed;
  }

  device.halt();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "koralreq: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "koralreq: failed for an unknown reason\n";
  }
  return 1;
}
