// The apsim program as a user runs it: a separate process with devices given
// on its command line, searched for over loopback by the manager's socket.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "airmast/session/manager_socket.h"
#include "airmast/wire/search_reply_record.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"

// Declared here so that posix_spawn hands apsim the test's own environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// apsim with its standard output on a pipe of ours.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    // The program path becomes argv[0], so callers give only the options.
    args.insert(args.begin(), APSIM_PATH);
    std::vector<char*> argv;
    // The pointers point into args, which lives until the constructor returns, so they stay valid
    // for as long as posix_spawn reads them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // If pipe2 fails, pid_ stays -1 and started() reports false.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    out_ = out[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 places the write end on apsim's standard output; close-on-exec keeps the original
    // pipe descriptors out of the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawn(&pid_, APSIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With our write end closed, read returns 0 once apsim exits, so wait_for_lines returns false
    // at once instead of waiting out its timeout.
    close(out[1]);
  }
  ~Process() {
    // A still-running apsim is stopped and reaped, so an assertion that fails early leaves no
    // process behind.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      wait();
    }
    if (out_ >= 0) close(out_);
  }
  // Reads until `lines` lines have come (apsim prints one per device once
  // its address is bound) or the program ends or `timeout` passes.
  bool wait_for_lines(int lines, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int seen = 0;
    char c = 0;
    while (seen < lines) {
      // The remaining time is recomputed for each byte, so the timeout bounds the whole wait
      // rather than each read.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      if (read(out_, &c, 1) != 1) return false;
      if (c == '\n') ++seen;
    }
    return true;
  }
  int wait() {
    int status = 0;
    if (pid_ > 0 && !exited_) waitpid(pid_, &status, 0);
    exited_ = true;
    // A process ended by a signal reports -1; a refused command line is expected to give 2.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
  int out_ = -1;
};

class Collector final : public airmast::FrameReceiver {
 public:
  void frame_arrived() override {}
  void frame_received(const airmast::DecodedFrame& frame) override {
    if (frame.header.type != airmast::MSG_SEARCH_RSP) return;
    if (const auto record = airmast::SearchReplyRecord::parse(frame.payload)) {
      // Each device is counted once however many replies it sends, because answered is a set.
      answered.insert(airmast::ip_bytes_to_text(record->address));
    }
  }
  std::set<std::string> answered;
};

TEST(Apsim, ItsDevicesAnswerASearchOfTheirSlash24Only) {
  koral_testing::LoopbackNet net;
  koral_testing::LoopbackNet other;
  // Two devices sit on net's /24 and one on other's; the manager below searches from net.host(1).
  Process apsim({"--quiet", "--duration", "20", "--device", net.host(2) + " ssid=one", "--device",
                 net.host(3) + " type=master ssid=two", "--device", other.host(2) + " ssid=three"});
  ASSERT_TRUE(apsim.started());
  // Three lines means all three devices have bound their addresses before the search is sent.
  ASSERT_TRUE(apsim.wait_for_lines(3, 10s));
  platform::RealLoop loop;
  platform::UdpSocket socket(loop);
  platform::FixedOwnAddress own(net.host(1));
  platform::RecordingMessageBox boxes;
  airmast::ManagerSocket manager(socket, own, boxes);
  Collector collector;
  manager.set_owner(&collector);
  manager.set_target(airmast::search_target(own.lookup()));
  ASSERT_GT(manager.open_and_send_search(), 0);
  loop.run_until([&] { return collector.answered.size() >= 2; }, 2s);
  // Time for a stray answer from the other /24, were there one.
  loop.run_for(100ms);
  EXPECT_EQ(collector.answered, (std::set<std::string>{net.host(2), net.host(3)}));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(Apsim, RefusesBadCommandLines) {
  koral_testing::LoopbackNet net;
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--device"},
      {"--device", net.host(2) + " channel=99"},
      {"--device", "10.77.42.2"},
      {"--fault", "sometimes", "--device", net.host(2)},
      {"--file", "/nonexistent/devices.txt"},
      {"--bogus"},
  };
  for (const auto& args : bad) {
    Process apsim(args);
    ASSERT_TRUE(apsim.started());
    // The case's first word is printed on failure to tell the cases apart.
    EXPECT_EQ(apsim.wait(), 2) << (args.empty() ? "" : args[0]);
  }
  Process help({"--help"});
  EXPECT_EQ(help.wait(), 0);
}

}  // namespace
