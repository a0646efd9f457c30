// A firmware upgrade of a 1 MiB image (2185 blocks) from the firmware page
// to a device of the emulator over real loopback UDP, against the limit of
// stop-and-wait measured in the same run: blocks x the round trip of one
// block request and its acknowledgement. Target: within 1.2 times the limit
// (the "ratio" counter).
//
// The device sits at .2 and the manager at .1 of a loopback /24 claimed as
// the tests claim theirs (platform/testing), which no other run shares.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "airmast/pages/tab_five.h"
#include "airmast/session/manager_socket.h"
#include "airmast/wire/firmware_messages.h"
#include "airmast/wire/session_requests.h"
#include "platform/net/own_address.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/firmware_file.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const koral_testing::LoopbackNet& bench_net() {
  static const koral_testing::LoopbackNet net;
  return net;
}
const std::string kDevice = bench_net().host(2);
const std::string kManager = bench_net().host(1);
constexpr std::size_t kImage = std::size_t{1} << 20;

// The manager's side without the main dialog: the socket, the firmware page
// and the frames that concern them.
struct Manager final : airmast::FrameReceiver, airmast::FirmwareLink, airmast::FirmwareObserver {
  explicit Manager(platform::Loop& loop)
      : loop(loop),
        udp(loop),
        own(kManager),
        socket(udp, own, boxes),
        page(airmast::PageContext{boxes, [] { return std::string_view("Airmast"); }},
             airmast::TabFive::Ports{loop, *this, http, [] { return std::string("unused"); },
                                     [] { return std::string("/nonexistent/"); },
                                     [] { return std::string_view("Airmast"); }, [] { return 0; }}) {
    socket.set_owner(this);
    socket.set_target(kDevice);
    page.set_observer(this);
  }

  void frame_arrived() override {}
  void frame_received(const airmast::DecodedFrame& frame) override {
    last_type = frame.header.type;
    ++frames;
    switch (frame.header.type) {
      case airmast::MSG_FW_START_RSP: page.ready(); break;
      case airmast::MSG_FW_BLOCK_RSP:
        if (const auto ack = airmast::FirmwareBlockReply::parse(frame.payload)) {
          ++acks;
          if (!measuring) page.acknowledged(ack->status, ack->block_number);
        }
        break;
      default: break;
    }
  }
  bool send_fw_start() override { return socket.send_fw_start(); }
  bool send_fw_block(std::span<const std::uint8_t> payload) override { return socket.send_fw_block(payload); }
  bool send_fw_stop() override { return socket.send_fw_stop(); }
  void ask_password() override {}
  void firmware_progress(const airmast::FirmwareProgress& p) override {
    if (p.state == airmast::FirmwareState::Sending && !first_block) first_block = Clock::now();
  }
  void firmware_outcome(airmast::FirmwareOutcome o) override {
    outcome = o;
    done = Clock::now();
  }

  // Connect and log in: the device takes firmware only within a session.
  bool log_in() {
    const int before = frames;
    if (socket.open_and_send_connect() < 0) return false;
    if (!loop.run_until([&] { return frames > before && last_type == airmast::MSG_CONNECT_RSP; }, 2s)) return false;
    airmast::LoginRequest login;
    airmast::ip_text_to_bytes(kManager, login.own_address);
    login.password.text = "password";
    const auto bytes = login.emit();
    const int after = frames;
    if (!socket.send_login(bytes)) return false;
    return loop.run_until([&] { return frames > after && last_type == airmast::MSG_LOGIN_RSP; }, 2s);
  }

  // Round trips of a full block request and its acknowledgement: block 2 of
  // `image` sent again and again, which the device answers as a repeat.
  std::vector<double> round_trips(const airmast::FirmwareImage& image, int samples) {
    measuring = true;
    std::vector<double> out;
    const int started = frames;
    socket.send_fw_start();
    loop.run_until([&] { return frames > started; }, 2s);
    for (std::uint16_t k : {1, 2}) {
      const int before = acks;
      socket.send_fw_block(image.block(k).emit());
      loop.run_until([&] { return acks > before; }, 2s);
    }
    const auto repeat = image.block(2).emit();
    for (int i = 0; i < samples; ++i) {
      const int before = acks;
      const auto t0 = Clock::now();
      socket.send_fw_block(repeat);
      if (!loop.run_until([&] { return acks > before; }, 2s)) break;
      out.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    measuring = false;
    return out;
  }

  platform::Loop& loop;
  platform::UdpSocket udp;
  platform::FixedOwnAddress own;
  platform::StderrMessageBox boxes;
  airmast::ManagerSocket socket;
  platform::CurlDownload http{loop};
  airmast::TabFive page;
  int frames = 0;
  int acks = 0;
  std::uint16_t last_type = 0;
  bool measuring = false;
  std::optional<Clock::time_point> first_block;
  std::optional<Clock::time_point> done;
  std::optional<airmast::FirmwareOutcome> outcome;
};

void BM_FirmwareUpgrade1MiB(benchmark::State& state) {
  platform::RealLoop loop;
  sim::ApEmulator emulator(loop);
  sim::DeviceSetup setup;
  airmast::ip_text_to_bytes(kDevice, setup.address);
  setup.password = "password";
  setup.firmware_write_time = 0ms;
  setup.restart_time = 0ms;
  std::string error;
  sim::ApDevice* device = emulator.add_device(setup, &error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto folder = std::filesystem::temp_directory_path() / ("firmware_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Two versions in turn: a device refuses the version it runs.
  const std::string files[2] = {(folder / "a.elf").string(), (folder / "b.elf").string()};
  sim::write_firmware_elf(files[0], 0x0301, kImage);
  sim::write_firmware_elf(files[1], 0x0302, kImage);
  std::ifstream in(files[0], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  const auto image = airmast::FirmwareImage::build(file, {0, 0}).image;

  Manager m(loop);
  double transfer = 0, limit = 0, rtt = 0;
  std::vector<double> ratios;
  int runs = 0;
  for (auto _ : state) {
    const int turn = runs % 2;
    if (!m.log_in()) {
      state.SkipWithError("the device did not accept the session");
      break;
    }
    // Round trips measured right before and right after the transfer, so
    // that a machine busy with other work weighs on both alike.
    const auto before = m.round_trips(image, 1000);
    airmast::ApConfigRecord record;
    // The version the device runs: the last file's (any but this one's).
    record.firmware_version = turn == 0 ? 0x0204 : 0x0301;
    m.page.load(record);
    m.page.choose_source(airmast::FirmwareSource::LocalDisk);
    m.page.set_file_text(files[turn]);
    m.first_block.reset();
    m.done.reset();
    m.outcome.reset();
    m.page.begin();
    if (!loop.run_until([&] { return m.outcome.has_value(); }, 60s) || m.outcome != airmast::FirmwareOutcome::Written) {
      state.SkipWithError("the upgrade did not finish");
      break;
    }
    const double seconds = std::chrono::duration<double>(*m.done - *m.first_block).count();
    state.SetIterationTime(seconds);
    m.socket.send_disconnect_and_close();
    loop.run_for(10ms);  // the device's restart
    if (!m.log_in()) {
      state.SkipWithError("the device did not come back");
      break;
    }
    const auto after = m.round_trips(image, 1000);
    if (before.size() < 500 || after.size() < 500) {
      state.SkipWithError("the device stopped answering block requests");
      break;
    }
    // The mean, as the transfer's time is a sum of round trips.
    const double mean = (std::accumulate(before.begin(), before.end(), 0.0) +
                         std::accumulate(after.begin(), after.end(), 0.0)) /
                        static_cast<double>(before.size() + after.size());
    transfer += seconds;
    limit += mean * image.block_count();
    rtt += mean;
    ratios.push_back(seconds / (mean * image.block_count()));
    ++runs;
    m.socket.send_disconnect_and_close();
    loop.run_for(10ms);
  }
  std::filesystem::remove_all(folder);
  if (runs == 0) return;
  state.counters["blocks"] = image.block_count();
  state.counters["rtt_us"] = rtt / runs * 1e6;
  state.counters["limit_ms"] = limit / runs * 1e3;
  state.counters["transfer_ms"] = transfer / runs * 1e3;
  // Each run's own ratio; the median of them.
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_FirmwareUpgrade1MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
