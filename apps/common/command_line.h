#pragma once
// The command line of every program: CLI11 underneath, with what the
// programs share on top. Each program builds its CLI::App with make_app (so
// that --help and --version look alike everywhere) and parses it with parse,
// which answers --help and --version itself and turns any refused command
// line into one line on stderr and exit code 2.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koral_cli {

// The package's version, as --version prints it after the program's name.
const char* version();

// An App named after the program, with --version and a help text that
// starts with the program's one-line description. (An App cannot be moved,
// hence the pointer.)
std::unique_ptr<CLI::App> make_app(const std::string& program, const std::string& description);

// Parses argv. Returns nothing when the program goes on; otherwise the exit
// code main returns: 0 after --help or --version (printed on stdout), 2 for a
// command line that was refused ("PROGRAM: what is wrong (see PROGRAM
// --help)" on stderr).
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv);

// The same for a command line already split into words (argv[0] excluded),
// for programs whose runner takes a vector (and, run inside a test, the
// streams to print on).
std::optional<int> parse(CLI::App& app, std::vector<std::string> args, std::ostream& out = std::cout,
                         std::ostream& err = std::cerr);

// Refuses a command line for a reason the program found itself after
// parsing (a value out of range, two options that exclude each other): the
// same one line on stderr, and the exit code 2 to return.
int refuse(const CLI::App& app, const std::string& what, std::ostream& err = std::cerr);

}  // namespace koral_cli
