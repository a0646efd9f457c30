#include "apps/airmastctl/options.h"

#include <gtest/gtest.h>

namespace airmastctl {
namespace {

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = line.find(' ', start);
    out.push_back(line.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(Options, CommandsAndTheirAddresses) {
  auto r = parse_options(split("--yes reset 10.0.0.5 --password secret123 --wait-restart"));
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->command, Command::Reset);
  EXPECT_EQ(r.options->address, "10.0.0.5");
  EXPECT_EQ(r.options->password, "secret123");
  EXPECT_TRUE(r.options->yes);
  EXPECT_TRUE(r.options->wait_restart);

  r = parse_options(split("local 192.168.2.5 --ip 192.168.1.30 --channel 13 --ssid hall"));
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->command, Command::Local);
  EXPECT_EQ(r.options->new_ip, "192.168.1.30");
  EXPECT_EQ(r.options->new_channel, 13);
  EXPECT_EQ(r.options->new_ssid, "hall");

  r = parse_options(split("search"));
  ASSERT_TRUE(r.options);
  EXPECT_EQ(r.options->command, Command::Search);
  EXPECT_TRUE(parse_options(split("connect 1.2.3.4 --help")).help);
}

TEST(Options, WrongUsageIsRefusedWithAReason) {
  const char* bad[] = {
      "",                              // no command
      "frobnicate 1.2.3.4",            // unknown command
      "reset",                         // missing address
      "search 1.2.3.4",                // search takes none
      "reset 1.2.3",                   // not an address
      "reset 1.2.3.4 --password",      // option without value
      "reset 1.2.3.4 --colour red",    // unknown option
      "local 1.2.3.4 --channel 14",    // not in the list
      "local 1.2.3.4 --ip 1.2.3.400",  // not an address
      "search --timeout 0",
  };
  for (const char* line : bad) {
    const auto r = parse_options(split(line));
    EXPECT_FALSE(r.options) << line;
    EXPECT_FALSE(r.help) << line;
    EXPECT_FALSE(r.error.empty()) << line;
  }
}

}  // namespace
}  // namespace airmastctl
