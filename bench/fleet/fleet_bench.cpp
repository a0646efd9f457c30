// airmastctl backup against apsim's devices over real loopback UDP, in real
// time: all of 1 or 250 devices at once (--parallel 250), their addresses
// given as a search would have found them. The flow of one device is mostly
// its fixed waits (about four seconds), so the time for 250 should stay
// within 1.5 times that of one; the CPU time per device is the cost of the
// sessions themselves.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/airmastctl/ctl_session.h"
#include "platform/loop/loop.h"
#include "platform/testing/loopback_net.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/device_text.h"

namespace {

std::optional<std::string> no_terminal(const char*) { return std::nullopt; }

// Args: devices backed up.
void BM_FleetBackup(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  koral_testing::LoopbackNet net;
  platform::RealLoop loop;
  sim::ApEmulator emulator(loop);
  std::string targets;
  for (int i = 0; i < devices; ++i) {
    std::string error;
    const auto setup = sim::parse_device(net.host(2 + i) + " ssid=ap" + std::to_string(i), &error);
    if (!setup || !emulator.add_device(*setup, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    targets += (targets.empty() ? "" : ",") + net.host(2 + i);
  }
  char folder[] = "/tmp/fleet_bench.XXXXXX";
  if (!::mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  ::setenv("AIRMAST_HOME", folder, 1);
  const std::string dir = std::string(folder) + "/backup";
  int failures = 0;
  const auto cpu_seconds = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  const double cpu_before = cpu_seconds();
  for (auto _ : state) {
    std::ostringstream out, err;
    const int status = airmastctl::run_command_line(
        {"backup", targets, "--dir", dir, "--parallel", "250", "--password", "password", "--own-address", net.host(1)},
        loop, {out, err, no_terminal});
    if (status != 0) ++failures;
  }
  std::filesystem::remove_all(folder);
  if (failures > 0) state.SkipWithError("a backup failed");
  state.counters["devices"] = devices;
  // The emulated devices' share included: they run on the same loop.
  state.counters["cpu_ms_per_device"] =
      1000.0 * (cpu_seconds() - cpu_before) / static_cast<double>(state.iterations() * devices);
}

BENCHMARK(BM_FleetBackup)->Arg(1)->Arg(250)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
