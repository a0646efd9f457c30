#pragma once
// For tests of a program's command line: parses words the way the program
// would, without printing, and says why they were refused.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace koral_cli {

// Nothing when `words` (argv without the program's name) were taken; else
// the reason, as the one line on stderr would give it.
inline std::optional<std::string> refusal(CLI::App& app, std::vector<std::string> words) {
  // CLI11 takes a vector last word first.
  std::reverse(words.begin(), words.end());
  try {
    app.parse(words);
  } catch (const CLI::ParseError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace koral_cli
