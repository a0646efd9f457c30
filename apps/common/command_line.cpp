#include "apps/common/command_line.h"

#include "apps/common/version.h"

#include <algorithm>
#include <iostream>

namespace koral_cli {

const char* version() { return KORAL_VERSION; }

std::unique_ptr<CLI::App> make_app(const std::string& program, const std::string& description) {
  auto app = std::make_unique<CLI::App>(description, program);
  // An option given twice takes its last value, as the programs always did
  // (scripts append to a command line to change it); lists keep them all.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->set_version_flag("--version", program + " " + KORAL_VERSION, "Print the version and exit");
  app->set_help_flag("-h,--help", "Print this help and exit");
  return app;
}

namespace {

std::optional<int> finish(CLI::App& app, const CLI::ParseError& e, std::ostream& out, std::ostream& err) {
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    app.exit(e, out, err);
    return 0;
  }
  return refuse(app, e.what(), err);
}

}  // namespace

std::optional<int> parse(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return finish(app, e, std::cout, std::cerr);
  }
  return std::nullopt;
}

std::optional<int> parse(CLI::App& app, std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  // CLI11 takes a vector last word first.
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    return finish(app, e, out, err);
  }
  return std::nullopt;
}

int refuse(const CLI::App& app, const std::string& what, std::ostream& err) {
  const CLI::App* top = &app;
  while (top->get_parent() != nullptr) top = top->get_parent();
  const std::string& name = top->get_name();
  err << name << ": " << what << " (see " << name << " --help)\n";
  return 2;
}

}  // namespace koral_cli
