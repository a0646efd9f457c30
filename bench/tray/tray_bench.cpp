// What the status tray costs: one poll (find, open, the link requests,
// close, then the icon update's radio request) through KORALIOC against a
// running `koralhost serve`, in CPU time of the tray and of the host; the
// same over an idle second of a tray on the real clock; and one KORALIOC
// request's round trip beside the same bytes echoed over a bare AF_UNIX
// SOCK_SEQPACKET socket to another process (counter `ratio`, target at
// most 1.5).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/applet/device_access.h"
#include "client/tray/tray_window.h"
#include "drivers/core/requests/oids.h"
#include "platform/ioc/ioc_protocol.h"
#include "platform/ioc/koralioc.h"
#include "platform/system/service_status.h"

extern char** environ;

namespace {

// CPU time of a process (this one, or the host) in microseconds.
double cpu_us(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A driver host of the benchmark's own, in a folder of its own, for the run.
class Host {
 public:
  Host() {
    char pattern[] = "/tmp/kbench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
    ::setenv("KORAL_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    ::setenv("KORAL_IOC_SOCKET", (dir_ / "ioc.sock").c_str(), 1);
    ::setenv("KORAL_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("KORAL_WINDOWS", "XP", 1);
    const std::string log = (dir_ / "host.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = KORALHOST_FILE;
    std::string serve = "serve", ssid = "SSID=office";
    char* argv[] = {program.data(), serve.data(), ssid.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0)
      throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(log);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find("listening at") != std::string::npos && text.find("media connect") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (clock_getcpuclockid(pid_, &clock_) != 0) throw std::runtime_error("the host's CPU clock cannot be read");
  }
  ~Host() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  double cpu() const { return cpu_us(clock_); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  clockid_t clock_{};
};

Host& host() {
  static Host h;
  return h;
}

// The notification area, discarded.
class QuietShell final : public tray::TrayShell {
 public:
  bool add_icon(std::uint32_t, std::string_view) override { return true; }
  bool modify_icon(std::uint32_t, std::string_view) override { return true; }
  void delete_icon() override {}
  void radio_shown(bool) override {}
  void set_window(std::string_view, std::uint32_t) override {}
  void show_window(bool) override {}
  void bring_forward() override {}
  platform::ScreenSize screen() override { return {}; }
  tray::Point cursor() override { return {}; }
  bool ctrl_and_shift_held() override { return false; }
  void beep() override {}
  bool track_menu(const tray::TrayMenu&, int, tray::Point, std::optional<std::uint32_t>&) override { return false; }
  tray::ExitAnswer ask_exit() override { return {}; }
  void show_about(const applet::AboutBox&) override {}
  void ended() override {}
};

class NoApplet final : public tray::AppletLibrary {
 public:
  bool load() override { return false; }
  int configure(int, const std::string&, const std::string&, const std::string&) override { return 0; }
  void unload() override {}
};

// A tray as the program makes one, on `loop`.
struct Tray {
  explicit Tray(platform::Loop& loop)
      : registry(platform::Registry::default_location()),
        helpers(registry, platform::WindowsFamily::Win2000Xp),
        resources(client::Resources::load_from("koral-no-such-library.so")),
        window(tray::TrayServices{loop, ioc, helpers, resources, shell, applet, [] {}, platform::query_service_state,
                                  [](std::string_view) { return 0; }},
               tray::CommandLine()) {
    if (!window.start()) throw std::runtime_error("the tray did not start");
  }
  platform::Registry registry;
  client::RegistryHelpers helpers;
  client::Resources resources;
  applet::KoralIoc ioc;
  QuietShell shell;
  NoApplet applet;
  tray::TrayWindow window;
};

// One poll a virtual second: the loop costs nothing between them.
void BM_TrayPoll(benchmark::State& state) {
  Host& h = host();
  platform::VirtualLoop loop;
  Tray tray(loop);
  loop.run_for(std::chrono::seconds(1));
  if (!tray.window.icon_present()) {
    state.SkipWithError("the tray found no adapter");
    return;
  }
  const double host_before = h.cpu();
  const double self_before = cpu_us(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) loop.run_for(std::chrono::seconds(1));
  const double n = static_cast<double>(state.iterations());
  const double client = (cpu_us(CLOCK_PROCESS_CPUTIME_ID) - self_before) / n;
  const double server = (h.cpu() - host_before) / n;
  state.counters["client_cpu_us"] = client;
  state.counters["host_cpu_us"] = server;
  state.counters["cpu_us_per_poll"] = client + server;
}
BENCHMARK(BM_TrayPoll)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// A tray on the real clock for a second at a time: one poll and the idle
// rest, the host's own second included (its adapter's tick runs anyway).
void BM_TrayIdleSecond(benchmark::State& state) {
  Host& h = host();
  platform::RealLoop loop;
  Tray tray(loop);
  const double host_before = h.cpu();
  const double self_before = cpu_us(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) loop.run_for(std::chrono::seconds(1));
  const double n = static_cast<double>(state.iterations());
  state.counters["client_cpu_us_per_s"] = (cpu_us(CLOCK_PROCESS_CPUTIME_ID) - self_before) / n;
  state.counters["host_cpu_us_per_s"] = (h.cpu() - host_before) / n;
}
BENCHMARK(BM_TrayIdleSecond)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bytes as a KORALIOC radio request and its answer, echoed by
// another process over a bare SOCK_SEQPACKET pair.
class Echo {
 public:
  Echo() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("no socket pair");
    reply_ = platform::ioc::emit(platform::ioc::Reply{platform::ioc::Kind::kRequest, 0, 4, 0, {1, 0, 0, 0}}).size();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      std::vector<std::uint8_t> in(platform::ioc::kReplyHeader + platform::ioc::kMaxData + 1), out(reply_);
      for (;;) {
        const ssize_t n = ::recv(fds[1], in.data(), in.size(), 0);
        if (n <= 0) ::_exit(0);
        if (::send(fds[1], out.data(), out.size(), MSG_NOSIGNAL) < 0) ::_exit(0);
      }
    }
    ::close(fds[1]);
    fd_ = fds[0];
    request_ = platform::ioc::emit(platform::ioc::Request{platform::ioc::Kind::kRequest, OID_PRIV_GET_RADIO, {1, 0, 0, 0}});
  }
  ~Echo() {
    ::close(fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  void round_trip() {
    std::uint8_t in[256];
    if (::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) < 0 || ::recv(fd_, in, sizeof in, 0) <= 0)
      throw std::runtime_error("the echo broke");
  }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  std::size_t reply_ = 0;
  std::vector<std::uint8_t> request_;
};

void BM_BareSeqpacketEcho(benchmark::State& state) {
  Echo echo;
  for (auto _ : state) echo.round_trip();
}
BENCHMARK(BM_BareSeqpacketEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One request on an open handle; the bare echo is timed in turns with it,
// so that both see the same machine, and the medians of the two are
// compared (`ratio`): on a busy machine a single slow wake-up of either
// process would swamp a mean.
double median_us(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
  return samples[samples.size() / 2];
}

void BM_KoraliocRoundTrip(benchmark::State& state) {
  host();
  char name[kMacNameBytes] = "", description[kMacNameBytes] = "", parameters[kMacNameBytes] = "";
  if (!MacFindFirstMatchEx(name, description, parameters, 0)) {
    state.SkipWithError("no adapter");
    return;
  }
  std::uint32_t cookie = 0;
  const int handle = MacOpen(name, &cookie);
  Echo echo;
  using Clock = std::chrono::steady_clock;
  std::vector<double> ioc, bare;
  ioc.reserve(1 << 20);
  bare.reserve(1 << 20);
  std::uint8_t radio[4] = {1, 0, 0, 0};
  std::uint32_t done = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(MacIoctl(handle, OID_PRIV_GET_RADIO, radio, sizeof radio, &done));
    const auto t1 = Clock::now();
    state.PauseTiming();
    const auto t2 = Clock::now();
    echo.round_trip();
    const auto t3 = Clock::now();
    state.ResumeTiming();
    if (ioc.size() < ioc.capacity()) {
      ioc.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      bare.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    }
  }
  MacClose(name, cookie, handle);
  const double ioc_us = median_us(ioc);
  const double bare_us = median_us(bare);
  state.counters["koralioc_median_us"] = ioc_us;
  state.counters["bare_median_us"] = bare_us;
  state.counters["ratio"] = bare_us > 0 ? ioc_us / bare_us : 0;
}
BENCHMARK(BM_KoraliocRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
