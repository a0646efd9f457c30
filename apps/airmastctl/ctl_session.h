#pragma once
// airmastctl's run: the same main dialog model the windowed program uses,
// with console stand-ins for its windows. A shown dialog is answered from
// the command line (the password, the confirmations, the new IP settings),
// every message box is printed, and the run ends with the first result the
// command was waiting for.

#include <iosfwd>
#include <string>
#include <vector>

#include "apps/airmastctl/options.h"
#include "platform/loop/loop.h"

namespace airmastctl {

// Asks for a secret on the terminal; nothing without one.
using SecretPrompt = std::optional<std::string> (*)(const char* question);
std::optional<std::string> prompt_on_terminal(const char* question);

struct Console {
  std::ostream& out;
  std::ostream& err;
  SecretPrompt ask_secret = prompt_on_terminal;
  // Answers a Yes/No question without --yes; nothing without a terminal.
  std::optional<bool> (*ask_yes_no)(const char* question) = nullptr;
  // `err` is a terminal: progress as a bar redrawn in place (set for the
  // program's own standard error when it is one).
  bool terminal = false;
};

// Runs one command to its end; the exit status (0, 1 or 2).
int run_command(const Options& options, platform::Loop& loop, Console console);
// The program: its arguments (without the program name) read, then the
// command run; usage errors and --help as the shell sees them.
int run_command_line(const std::vector<std::string>& args, platform::Loop& loop, Console console);

}  // namespace airmastctl
