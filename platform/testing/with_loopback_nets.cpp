// with_loopback_nets COUNT COMMAND [ARG...]
// Claims COUNT loopback /24s (see loopback_net.h), names them in
// KORAL_TEST_NETS ("127.a.b 127.c.d ...") and runs COMMAND in its place. The
// command and whatever it starts hold the claims until the last of them
// exits, so shell tests get their networks the way the C++ tests do.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/loopback_net.h"

int main(int argc, char** argv) {
  const int count = argc > 2 ? std::atoi(argv[1]) : 0;
  if (count < 1 || count > 16) {
    std::fprintf(stderr, "usage: with_loopback_nets COUNT COMMAND [ARG...]\n");
    return 2;
  }
  std::vector<std::unique_ptr<koral_testing::LoopbackNet>> nets;
  std::string names;
  try {
    for (int i = 0; i < count; ++i) {
      nets.push_back(std::make_unique<koral_testing::LoopbackNet>());
      nets.back()->keep_across_exec();
      names += (names.empty() ? "" : " ") + nets.back()->net();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "with_loopback_nets: %s\n", e.what());
    return 1;
  }
  ::setenv("KORAL_TEST_NETS", names.c_str(), 1);
  ::execvp(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
