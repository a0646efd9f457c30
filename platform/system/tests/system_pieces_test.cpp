// The small platform pieces the applet needs: named mutexes between owners,
// registered messages broadcast to the package's windows, starting a
// program without waiting, and the screen's shape.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/system/named_mutex.h"
#include "platform/system/process.h"
#include "platform/system/runtime_dir.h"
#include "platform/system/screen.h"
#include "platform/system/service_status.h"
#include "platform/system/window_messages.h"
#include "platform/testing/scratch_dir.h"

namespace platform {
namespace {

// Points KORAL_RUNTIME_DIR at a folder in a scratch directory that does not exist yet, so each
// test makes and checks its own runtime folder and runs never see each other's mutexes, windows or
// services.
class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KORAL_RUNTIME_DIR", (scratch_.path() / "run").c_str(), 1); }
  void TearDown() override { ::unsetenv("KORAL_RUNTIME_DIR"); }
  koral_testing::ScratchDir scratch_;
};

TEST_F(RuntimeDirTest, SecondCreatorOfANamedMutexFindsItHeldUntilTheFirstLetsGo) {
  auto first = std::make_unique<NamedMutex>("Quillon Wireless Settings");
  EXPECT_TRUE(first->owned());
  {
    NamedMutex second("Quillon Wireless Settings");
    EXPECT_TRUE(second.already_existed());
    NamedMutex other("Quillon Wireless Settings 2");
    EXPECT_TRUE(other.owned()) << "another name is another mutex";
  }
  // Only after the first holder is destroyed does a new mutex of that name become owned.
  first.reset();
  NamedMutex third("Quillon Wireless Settings");
  EXPECT_TRUE(third.owned());
}

TEST_F(RuntimeDirTest, AMutexHeldInAnotherProcessIsSeenAndFreedWhenThatProcessEnds) {
  // ready carries the child's owned() result out. release keeps the child, and with it the mutex,
  // alive until the parent closes its write end, which ends the child's read.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(release[1]);
    NamedMutex held("shared");
    const char c = held.owned() ? 1 : 0;
    [[maybe_unused]] auto n = ::write(ready[1], &c, 1);
    char x;
    [[maybe_unused]] auto m = ::read(release[0], &x, 1);
    ::_exit(0);
  }
  ::close(release[0]);
  ::close(ready[1]);
  char owned = 0;
  ASSERT_EQ(::read(ready[0], &owned, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(owned, 1);
  // While the child holds the mutex, one of the same name made here finds it already existing.
  EXPECT_TRUE(NamedMutex("shared").already_existed());
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // After waitpid the child has exited, so its hold is gone and the name is free again.
  EXPECT_TRUE(NamedMutex("shared").owned());
}

TEST_F(RuntimeDirTest, ABroadcastReachesEveryWindowAndClearsAwayWindowsWhoseProgramIsGone) {
  VirtualLoop loop;
  std::vector<std::string> a, b;
  MessageWindow first(loop, [&](std::string_view m) { a.emplace_back(m); });
  auto second = std::make_unique<MessageWindow>(loop, [&](std::string_view m) { b.emplace_back(m); });
  // A socket file left by a program that died.
  const auto stale = private_runtime_dir("windows") / "99999-1.sock";
  // A plain file with a .sock name: a send to it is refused, so the broadcast should delete it and
  // count only the two live windows.
  std::ofstream(stale).put('x');

  EXPECT_EQ(broadcast_message("KORALCFG.CPL POPUP"), 2);
  loop.run_for(std::chrono::milliseconds(1));
  EXPECT_EQ(a, std::vector<std::string>{"KORALCFG.CPL POPUP"});
  EXPECT_EQ(b, std::vector<std::string>{"KORALCFG.CPL POPUP"});
  EXPECT_FALSE(std::filesystem::exists(stale));

  second.reset();
  // Destroying second unlinked its socket file, so one window remains.
  EXPECT_EQ(broadcast_message("KORALSTA START"), 1);
  loop.run_for(std::chrono::milliseconds(1));
  EXPECT_EQ(a.back(), "KORALSTA START");
  EXPECT_EQ(b.size(), 1u);
  // A name one byte over kMaxMessageName is refused before anything is sent.
  EXPECT_EQ(broadcast_message(std::string(kMaxMessageName + 1, 'x')), 0) << "no name is that long";
}

TEST_F(RuntimeDirTest, ARuntimeFolderOpenToOthersIsRefused) {
  const auto base = scratch_.path() / "run";
  // The base folder is made by hand with mode 0755, so it is open to others, and making a mutex is
  // then expected to throw.
  ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
  EXPECT_THROW(NamedMutex("x"), std::runtime_error);
}

TEST_F(RuntimeDirTest, AStartedProgramRunsWithoutBeingWaitedFor) {
  const auto fifo = scratch_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening the FIFO blocks until a reader appears, so the line read below shows the program ran
  // after start_process had already returned.
  ASSERT_TRUE(start_process({"sh", "-c", "echo started START > " + fifo.string()}));
  std::ifstream in(fifo);  // blocks until the program writes
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "started START");
  // A program not on PATH makes posix_spawnp fail in the intermediate child, which reports 0
  // through the pipe; an empty argv is refused before any fork.
  EXPECT_FALSE(start_process({"koral-no-such-program-here"}));
  EXPECT_FALSE(start_process({}));
}

TEST(ScreenSize, TextsAndTheShapeTheyGive) {
  struct Case {
    const char* text;
    bool valid;
    bool tall;
  };
  // "800x800" is valid but not tall, since taller_than_wide needs the height strictly greater than
  // the width.
  for (const Case c : {Case{"1024x768", true, false}, Case{"600X800", true, true}, Case{"800x800", true, false},
                       Case{"800", false, false}, Case{"0x600", false, false}, Case{"80x60x1", false, false},
                       Case{"x600", false, false}}) {
    const auto s = parse_screen_size(c.text);
    EXPECT_EQ(s.has_value(), c.valid) << c.text;
    if (s) {
      EXPECT_EQ(s->taller_than_wide(), c.tall) << c.text;
    }
  }
}

TEST_F(RuntimeDirTest, AServiceStateIsReadAsItsNameOrNumberAndANameCannotLeaveItsFolder) {
  EXPECT_EQ(query_service_state("WZCSVC"), std::nullopt);
  EXPECT_TRUE(set_service_state("WZCSVC", SERVICE_RUNNING));
  EXPECT_EQ(query_service_state("WZCSVC"), SERVICE_RUNNING);
  // Each text is written over the file by hand: surrounding space and case are ignored, the
  // SERVICE_ prefix is dropped, and "8" or an empty file gives no state.
  for (const auto& [text, state] : std::vector<std::pair<std::string, std::optional<std::uint32_t>>>{
           {"stopped\n", 1}, {"SERVICE_RUNNING", 4}, {" 7 ", 7}, {"8", std::nullopt}, {"", std::nullopt}}) {
    std::ofstream(scratch_.path() / "run" / "services" / "WZCSVC") << text;
    EXPECT_EQ(query_service_state("WZCSVC"), state) << text;
  }
  // A name with a slash fails usable_name, so no path outside services/ is opened.
  EXPECT_EQ(query_service_state("../WZCSVC"), std::nullopt);
  EXPECT_TRUE(set_service_state("WZCSVC", std::nullopt));
  EXPECT_EQ(query_service_state("WZCSVC"), std::nullopt);
}

}  // namespace
}  // namespace platform
