// airmastctl against apsim's devices over real loopback UDP, in real time.
//
// Backup: all of 1 or 250 devices at once (--parallel 250), their addresses
// given as a search would have found them. The flow of one device is mostly
// its fixed waits (about four seconds), so the time for 250 should stay
// within 1.5 times that of one.
//
// Firmware: a 200 KB image to 1 or 50 devices at once (--parallel 50), each
// waited for until it is back with the new version. One device's upgrade is
// mostly the restart wait, so 50 should stay within twice the time of one.
//
// The CPU time per device is the cost of the sessions themselves (the
// emulated devices' share included: they run on the same loop).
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
#include "sim/ap/firmware_file.h"

namespace {

std::optional<std::string> no_terminal(const char*) { return std::nullopt; }

double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// `devices` emulated devices on a loopback /24 of their own, and a scratch
// folder for the settings and the files.
struct Bench {
  Bench(benchmark::State& state, int devices) : emulator(loop) {
    for (int i = 0; i < devices; ++i) {
      std::string error;
      const auto setup = sim::parse_device(net.host(2 + i) + " ssid=ap" + std::to_string(i), &error);
      if (!setup || !emulator.add_device(*setup, &error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      targets += (targets.empty() ? "" : ",") + net.host(2 + i);
    }
    if (!::mkdtemp(folder)) {
      state.SkipWithError("no scratch folder");
      return;
    }
    ::setenv("AIRMAST_HOME", folder, 1);
    ready = true;
  }
  ~Bench() { std::filesystem::remove_all(folder); }

  int ctl(std::vector<std::string> args) {
    for (std::string extra : {"--password", "password", "--own-address"}) args.push_back(extra);
    args.push_back(net.host(1));
    std::ostringstream out, err;
    const int status = airmastctl::run_command_line(args, loop, {out, err, no_terminal});
    // The summary's rows of the devices that failed, and why.
    if (status != 0) {
      std::istringstream rows(out.str());
      for (std::string row; std::getline(rows, row);) {
        if (row.find("failed") != std::string::npos) failed += row + "\n";
      }
      const std::string said = err.str();
      if (const auto last = said.rfind("airmastctl:"); last != std::string::npos) failed += said.substr(last);
    }
    return status;
  }

  koral_testing::LoopbackNet net;
  platform::RealLoop loop;
  sim::ApEmulator emulator;
  std::string targets;
  std::string failed;
  char folder[32] = "/tmp/fleet_bench.XXXXXX";
  bool ready = false;
};

void report(benchmark::State& state, const Bench& b, int devices, int failures, double cpu) {
  if (failures > 0) state.SkipWithError(("a device failed:\n" + b.failed).c_str());
  state.counters["devices"] = devices;
  state.counters["cpu_ms_per_device"] =
      1000.0 * cpu / static_cast<double>(state.iterations() * devices);
}

// Args: devices backed up.
void BM_FleetBackup(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  Bench b(state, devices);
  if (!b.ready) return;
  const std::string dir = std::string(b.folder) + "/backup";
  int failures = 0;
  const double cpu_before = cpu_seconds();
  for (auto _ : state) {
    if (b.ctl({"backup", b.targets, "--dir", dir, "--parallel", "250"}) != 0) ++failures;
  }
  report(state, b, devices, failures, cpu_seconds() - cpu_before);
}

// Args: devices upgraded. Each round brings a newer version, since a device
// refuses the one it holds.
void BM_FleetFirmware(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  Bench b(state, devices);
  if (!b.ready) return;
  const std::string file = std::string(b.folder) + "/fw.elf";
  std::uint16_t version = 0x0300;
  int failures = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool written = sim::write_firmware_elf(file, ++version, 200 * 1024);
    state.ResumeTiming();
    if (!written) {
      state.SkipWithError("cannot write the firmware file");
      return;
    }
    const double before = cpu_seconds();
    // One device alone takes the one-device command, told to wait as each
    // of many is waited for.
    if (b.ctl({"firmware", b.targets, file, "--parallel", "50", "--wait-restart"}) != 0) ++failures;
    cpu += cpu_seconds() - before;
  }
  report(state, b, devices, failures, cpu);
}

// Three rounds each, for the medians; a firmware round takes over a minute.
BENCHMARK(BM_FleetBackup)->Arg(1)->Arg(250)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FleetFirmware)->Arg(1)->Arg(50)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
