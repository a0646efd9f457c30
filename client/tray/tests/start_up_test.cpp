// The tray's start: one instance holds the mutex; a later start passes its
// word on to it and leaves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "client/tray/start_up.h"
#include "platform/testing/scratch_dir.h"

namespace tray {
namespace {

class StartUpTest : public ::testing::Test {
 protected:
  // Each test gets a fresh KORAL_RUNTIME_DIR under its scratch directory, and the variable is
  // removed afterwards.
  void SetUp() override { ::setenv("KORAL_RUNTIME_DIR", (scratch_.path() / "run").c_str(), 1); }
  void TearDown() override { ::unsetenv("KORAL_RUNTIME_DIR"); }
  koral_testing::ScratchDir scratch_;
};

struct StartCase {
  const char* name;
  bool another_runs;
  const char* command_line;
  StartOutcome outcome;
  std::optional<std::string> broadcast;
};

TEST_F(StartUpTest, TheWordsDecideWhetherToRunAndWhatTheRunningInstanceIsTold) {
  // Words are found as substrings: "--x=NOSTOPHERE" contains STOP and exits, while "stop" in lower
  // case is no word and runs.
  const StartCase cases[] = {
      {"alone", false, "", StartOutcome::kRun, std::nullopt},
      {"alone START", false, "START", StartOutcome::kRun, std::nullopt},
      {"alone CONFIGURE", false, "CONFIGURE", StartOutcome::kRun, std::nullopt},
      {"alone STOP exits at once", false, "STOP", StartOutcome::kExit, std::nullopt},
      {"alone, a word inside another", false, "--x=NOSTOPHERE", StartOutcome::kExit, std::nullopt},
      {"alone, letter case counts", false, "stop", StartOutcome::kRun, std::nullopt},
      {"second STOP", true, "STOP", StartOutcome::kExit, "KORALSTA.EXE STOP"},
      {"second START", true, "START", StartOutcome::kExit, std::nullopt},
      {"second without words", true, "", StartOutcome::kExit, "KORALSTA.EXE START"},
      {"second CONFIGURE", true, "CONFIGURE", StartOutcome::kExit, "KORALSTA.EXE START"},
  };
  for (const auto& c : cases) {
    std::optional<platform::NamedMutex> first;
    // Made before `mutex`, the first one owns the name, so `mutex` plays the later instance; both
    // go at the end of each pass.
    if (c.another_runs) first.emplace(kTrayMutexName);
    platform::NamedMutex mutex(kTrayMutexName);
    std::vector<std::string> sent;
    // The broadcast records each message and reports 1.
    const auto outcome = start_up(CommandLine(c.command_line), mutex, [&](std::string_view m) {
      sent.emplace_back(m);
      return 1;
    });
    EXPECT_EQ(outcome, c.outcome) << c.name;
    // At most one message is sent: "START" sends none, and any line without STOP or START sends
    // the start message.
    EXPECT_EQ(sent, c.broadcast ? std::vector<std::string>{*c.broadcast} : std::vector<std::string>{}) << c.name;
  }
}

TEST_F(StartUpTest, OfTwoTraysStartedTogetherExactlyOneRuns) {
  platform::NamedMutex a(kTrayMutexName), b(kTrayMutexName);
  const auto none = [](std::string_view) { return 0; };
  // Both mutexes exist before either start is decided, and only the one that owns the name runs.
  const int running = (start_up(CommandLine(), a, none) == StartOutcome::kRun) +
                      (start_up(CommandLine(), b, none) == StartOutcome::kRun);
  EXPECT_EQ(running, 1);
}

TEST(CommandLineTest, WordsAreFoundInTheArgumentsAndCutOnceUsed) {
  auto line = CommandLine::from_arguments({"--console", "INSTALL", "x"});
  EXPECT_EQ(line.text(), "--console INSTALL x");
  EXPECT_TRUE(line.has("INSTALL"));
  line.cut_at("INSTALL");
  EXPECT_FALSE(line.has("INSTALL"));
  // The cut keeps the blank before the word.
  EXPECT_EQ(line.text(), "--console ");
}

}  // namespace
}  // namespace tray
