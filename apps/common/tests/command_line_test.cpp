/*
 * Tests koral_cli::make_app and parse on a small "demo" program with a --count limited to 0..9 and
 * a free --name. --help and --version end the parse with 0 and print on stdout. A value may be
 * given with a space or with '=', and an option given twice keeps its last value. A refused
 * command line gives exit 2 and exactly one line on stderr, starting with the program's name.
 */
#include "apps/common/command_line.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// What one parse of a small program's command line printed and returned.
struct Outcome {
  std::optional<int> exit;
  std::string out, err;
  int count = 0;
  std::string name;
};

Outcome run(std::vector<std::string> words) {
  Outcome o;
  auto app = koral_cli::make_app("demo", "Counts things.");
  // The Range check is what turns "--count 12" into a refusal in the last test.
  app->add_option("--count", o.count, "How many")->check(CLI::Range(0, 9));
  app->add_option("--name", o.name, "Whose");
  std::ostringstream out, err;
  // This parse prints on std::cout and std::cerr by default, so their buffers are swapped for
  // string streams and put back before returning, whatever parse answered.
  auto* old_out = std::cout.rdbuf(out.rdbuf());
  auto* old_err = std::cerr.rdbuf(err.rdbuf());
  o.exit = koral_cli::parse(*app, words);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(CommandLine, HelpAndVersionAnswerOnStdoutAndEndTheProgram) {
  Outcome help = run({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("Counts things."), std::string::npos);
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");

  Outcome version = run({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, std::string("demo ") + koral_cli::version() + "\n");
}

TEST(CommandLine, AValueTakesEitherSpelling) {
  for (const auto& words : {std::vector<std::string>{"--count=3", "--name", "ann"},
                            std::vector<std::string>{"--count", "3", "--name=ann"}}) {
    Outcome o = run(words);
    // No value in exit means the parse went on, so the bound variables can be read.
    EXPECT_FALSE(o.exit.has_value()) << o.err;
    EXPECT_EQ(o.count, 3);
    EXPECT_EQ(o.name, "ann");
  }
  // Given again, an option's last value wins.
  Outcome again = run({"--count=3", "--name", "ann", "--count", "4"});
  EXPECT_FALSE(again.exit.has_value()) << again.err;
  EXPECT_EQ(again.count, 4);
}

TEST(CommandLine, ARefusedCommandLineIsOneLineOnStderrAndExitTwo) {
  for (const auto& words : {std::vector<std::string>{"--colour", "red"}, std::vector<std::string>{"--count=x"},
                            std::vector<std::string>{"--count", "12"}, std::vector<std::string>{"--count"}}) {
    Outcome o = run(words);
    EXPECT_EQ(o.exit, 2) << words[0];
    EXPECT_EQ(o.out, "");
    ASSERT_FALSE(o.err.empty());
    // rfind at position 0 only matches at the start, so this checks that the line begins with the
    // program's name.
    EXPECT_EQ(o.err.rfind("demo: ", 0), 0u) << o.err;
    // The only newline being the last character proves the output is exactly one line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  }
}

}  // namespace
