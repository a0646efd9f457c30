// The apsim program as a user runs it: a separate process with devices given
// on its command line, searched for over loopback by the manager's socket.

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "airmast/session/manager_socket.h"
#include "airmast/session/search_reply_record.h"
#include "platform/net/udp_socket.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    args.insert(args.begin(), APSIM_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, APSIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      wait();
    }
  }
  int wait() {
    int status = 0;
    if (pid_ > 0 && !exited_) waitpid(pid_, &status, 0);
    exited_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

class Collector final : public airmast::FrameReceiver {
 public:
  void frame_arrived() override {}
  void frame_received(const airmast::DecodedFrame& frame) override {
    if (frame.header.type != airmast::MSG_SEARCH_RSP) return;
    if (const auto record = airmast::SearchReplyRecord::parse(frame.payload)) {
      answered.insert(airmast::ip_bytes_to_text(record->address));
    }
  }
  std::set<std::string> answered;
};

TEST(Apsim, ItsDevicesAnswerASearchOfTheirSlash24Only) {
  Process apsim({"--quiet", "--duration", "20", "--device", "127.77.40.2 ssid=one", "--device",
                 "127.77.40.3 type=master ssid=two", "--device", "127.77.41.2 ssid=three"});
  ASSERT_TRUE(apsim.started());
  platform::RealLoop loop;
  platform::UdpSocket socket(loop);
  platform::FixedOwnAddress own("127.77.40.1");
  platform::RecordingMessageBox boxes;
  airmast::ManagerSocket manager(socket, own, boxes);
  Collector collector;
  manager.set_owner(&collector);
  manager.set_target(airmast::search_target(own.lookup()));
  // The program needs a moment to bind its addresses: search until it answers.
  for (int attempt = 0; attempt < 40 && collector.answered.size() < 2; ++attempt) {
    ASSERT_GT(manager.open_and_send_search(), 0);
    loop.run_for(100ms);
  }
  EXPECT_EQ(collector.answered, (std::set<std::string>{"127.77.40.2", "127.77.40.3"}));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(Apsim, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--device"},
      {"--device", "127.77.42.2 channel=99"},
      {"--device", "10.77.42.2"},
      {"--fault", "sometimes", "--device", "127.77.42.2"},
      {"--file", "/nonexistent/devices.txt"},
      {"--bogus"},
  };
  for (const auto& args : bad) {
    Process apsim(args);
    ASSERT_TRUE(apsim.started());
    EXPECT_EQ(apsim.wait(), 2) << (args.empty() ? "" : args[0]);
  }
  Process help({"--help"});
  EXPECT_EQ(help.wait(), 0);
}

}  // namespace
