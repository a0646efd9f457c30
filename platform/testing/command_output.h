#pragma once
// What a shell command prints on its standard output, for tests that ask a
// standard tool (a packet analyser) to read what the code under test wrote.

#include <stdio.h>

#include <string>

namespace koral_testing {

inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace koral_testing
