#include "platform/system/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

bool start_process(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // A pipe tells whether the program could be started: the intermediate
  // child spawns it, writes the outcome, and exits at once, so the program
  // is adopted by init and never waited for here.
  int result[2];
  if (::pipe2(result, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(result[0]);
    ::close(result[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    pid_t pid = 0;
    const char ok = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? 1 : 0;
    [[maybe_unused]] const ssize_t n = ::write(result[1], &ok, 1);
    ::_exit(0);
  }
  ::close(result[1]);
  char ok = 0;
  const bool read = ::read(result[0], &ok, 1) == 1;
  ::close(result[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return read && ok == 1;
}

}  // namespace platform
