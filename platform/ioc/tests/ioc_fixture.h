#pragma once
// A private folder for a test's socket, and a way to run KORALIOC calls in a
// child process while this process's loop serves them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/loop/loop.h"

namespace platform::ioc {

class IocFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short, since a socket's path must fit in 108 bytes.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto tag = std::hash<std::string>{}(std::string(info->test_suite_name()) + "." + info->name()) % 1000000;
    dir_ = std::filesystem::temp_directory_path() / ("kioc" + std::to_string(::getpid()) + "_" + std::to_string(tag));
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
    ::setenv("KORAL_IOC_SOCKET", socket_path().c_str(), 1);
    ::setenv("KORAL_IOC_TIMEOUT_MS", "3000", 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path socket_path() const { return dir_ / "ioc.sock"; }

  std::filesystem::path dir_;
};

// Runs `body` in a child process and `loop` here until the child is done;
// returns what the body returned (or a note that the child failed).
inline std::string in_child(Loop& loop, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    const std::string text = body();
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = ::write(out[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  bool done = false;
  const WatchId watch = loop.watch_fd(out[0], kReadable, [&](unsigned) {
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      done = true;
    } else {
      text.append(buffer, static_cast<std::size_t>(n));
    }
  });
  loop.run_until([&] { return done; }, std::chrono::seconds(30));
  loop.unwatch(watch);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!done) return "the child did not finish: " + text;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + text;
  return text;
}

}  // namespace platform::ioc
