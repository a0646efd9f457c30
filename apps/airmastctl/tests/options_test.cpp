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
      "macfilter 1.2.3.4 add deny",                // no entry
      "macfilter 1.2.3.4 add everyone 00:11:22:33:44:55",  // no such list
      "macfilter 1.2.3.4 purge",                   // no such action
      "macfilter 1.2.3.4 list deny",               // list takes nothing more
      "firmware 1.2.3.4",                          // no file
      "watch",                                     // no address
  };
  for (const char* line : bad) {
    const auto r = parse_options(split(line));
    EXPECT_FALSE(r.options) << line;
    EXPECT_FALSE(r.help) << line;
    EXPECT_FALSE(r.error.empty()) << line;
  }
}

TEST(Options, FilterFirmwareAndWatchCommands) {
  auto r = parse_options(split("macfilter 10.0.0.2 import deny-range /tmp/DeniedRange.mac"));
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->command, Command::MacFilter);
  EXPECT_EQ(r.options->address, "10.0.0.2");
  EXPECT_EQ(r.options->filter_action, FilterAction::Import);
  EXPECT_EQ(r.options->filter_group, 2);
  EXPECT_EQ(r.options->filter_argument, "/tmp/DeniedRange.mac");

  r = parse_options(split("macfilter 10.0.0.2"));
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->filter_action, FilterAction::List);
  r = parse_options(split("macfilter 10.0.0.2 del allow 00:60:B3:00:00:01"));
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->filter_action, FilterAction::Delete);
  EXPECT_EQ(r.options->filter_group, 1);

  r = parse_options(split("firmware 10.0.0.2 http://127.0.0.1:8080/rom.elf --firmware-server fw.lab:8080"));
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->command, Command::Firmware);
  EXPECT_EQ(r.options->firmware_source, "http://127.0.0.1:8080/rom.elf");
  EXPECT_EQ(r.options->firmware_server, "fw.lab:8080");
  EXPECT_FALSE(parse_options({"firmware", "10.0.0.2", std::string(101, 'a')}).options);
  EXPECT_FALSE(r.options->fleet);
  // Many devices: listed, in a file, or the network to search.
  for (const char* targets : {"10.0.0.2,10.0.0.3", "@lobby.txt", "10.0.0.0/24"}) {
    r = parse_options({"firmware", targets, "rom.elf", "--parallel", "4"});
    ASSERT_TRUE(r.options) << targets << ": " << r.error;
    EXPECT_TRUE(r.options->fleet);
    EXPECT_EQ(r.options->targets, targets);
    EXPECT_EQ(r.options->firmware_source, "rom.elf");
    EXPECT_EQ(r.options->parallel, 4);
  }
  EXPECT_FALSE(parse_options({"firmware", "10.0.0.2,10.0.0.3", std::string(101, 'a')}).options);
  EXPECT_FALSE(parse_options(split("firmware 10.0.0.2,10.0.0.3 rom.elf --dir /tmp")).options);
  EXPECT_EQ(parse_options(split("firmware 10.0.0.0/16 rom.elf")).error,
            "not a network to search (A.B.C.0/24): 10.0.0.0/16");

  r = parse_options(split("watch 10.0.0.2"));
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->command, Command::Watch);
  EXPECT_FALSE(r.options->timeout_given);
  EXPECT_TRUE(parse_options(split("watch 10.0.0.2 --timeout 5")).options->timeout_given);
  EXPECT_EQ(parse_options(split("watch 10.0.0.2 --events 2")).options->events, 2);
  EXPECT_FALSE(parse_options(split("watch 10.0.0.2 --events 0")).options);
}

}  // namespace
}  // namespace airmastctl
