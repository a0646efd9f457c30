#pragma once
// What koralhost is asked to do: the adapter's keywords (from a file and the
// command line, the line winning), where the card sits and how long it runs.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace koralhost {

struct Options {
  std::vector<std::pair<std::string, std::string>> keywords;
  std::uint64_t io_base = 0x300;
  std::uint32_t irq = 10;
  double seconds = 3;
  bool help = false;
};

struct UsageError {
  std::string message;
};

// Parses the arguments after the program name. Keyword names are checked
// against the driver's keyword tables and their values against the
// keyword's type; a keyword file is read as it is named.
std::variant<Options, UsageError> parse_options(const std::vector<std::string>& args);

// Keyword=Value lines; blank lines and lines starting with ';' or '#' are
// skipped. `origin` names the text in messages.
std::variant<std::vector<std::pair<std::string, std::string>>, UsageError> parse_keyword_text(
    const std::string& text, const std::string& origin);

std::string usage();

}  // namespace koralhost
