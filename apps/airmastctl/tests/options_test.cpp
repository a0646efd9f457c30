#include "apps/airmastctl/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "apps/common/command_line.h"
#include "apps/common/tests/refusal.h"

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

// The options a command line gives, or why it was refused.
struct Parsed {
  Options options;
  std::optional<std::string> refused;
};

Parsed parse(const std::vector<std::string>& words) {
  Parsed p;
  const auto app = command_line(p.options);
  p.refused = koral_cli::refusal(*app, words);
  return p;
}

TEST(Options, CommandsAndTheirAddresses) {
  // Options stand before, between or after the command's words, with their
  // value after '=' or as the next word.
  for (const char* line : {"--yes reset 10.0.0.5 --password secret123 --wait-restart",
                           "reset --password=secret123 -y 10.0.0.5 --wait-restart"}) {
    const auto r = parse(split(line));
    ASSERT_FALSE(r.refused) << line << ": " << *r.refused;
    EXPECT_EQ(r.options.command, Command::Reset);
    EXPECT_EQ(r.options.address, "10.0.0.5");
    EXPECT_EQ(r.options.password, "secret123");
    EXPECT_TRUE(r.options.yes);
    EXPECT_TRUE(r.options.wait_restart);
  }

  auto r = parse(split("local 192.168.2.5 --ip 192.168.1.30 --channel=13 --ssid hall"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.command, Command::Local);
  EXPECT_EQ(r.options.new_ip, "192.168.1.30");
  EXPECT_EQ(r.options.new_channel, 13);
  EXPECT_EQ(r.options.new_ssid, "hall");

  r = parse(split("search"));
  ASSERT_FALSE(r.refused);
  EXPECT_EQ(r.options.command, Command::Search);

  // --help answers, wherever it stands, and ends the program well.
  Options ignored;
  const auto app = command_line(ignored);
  std::ostringstream out, err;
  EXPECT_EQ(koral_cli::parse(*app, split("connect 1.2.3.4 --help"), out, err), 0);
  EXPECT_NE(out.str().find("Usage:"), std::string::npos) << out.str();
  EXPECT_EQ(err.str(), "");
}

// A command's words may be split by options, and a word that names a
// command is the command's word where it stands after one.
TEST(Options, CommandWordsAroundOptions) {
  auto r = parse(split("set 10.0.0.2 SSID=lobby --yes Beacon=200 --password=p"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.command, Command::Set);
  EXPECT_FALSE(r.options.fleet);
  EXPECT_EQ(r.options.address, "10.0.0.2");
  EXPECT_EQ(r.options.assignments, (std::vector<std::string>{"SSID=lobby", "Beacon=200"}));
  EXPECT_TRUE(r.options.yes);

  r = parse(split("restore reset 10.0.0.2,10.0.0.3 --parallel=2"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.command, Command::Restore);
  EXPECT_TRUE(r.options.fleet);
  EXPECT_EQ(r.options.dir, "reset");
  EXPECT_EQ(r.options.targets, "10.0.0.2,10.0.0.3");
  EXPECT_EQ(r.options.parallel, 2);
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
      "--events=0 watch 1.2.3.4",                  // not a number of events
      "backup 1.2.3.4",                            // no --dir
      "connect 1.2.3.4 --dir /tmp",                // --dir of another command
      "--json=maybe search",                       // a flag is on or off
      "search --timeout=5s",                       // not a number of seconds
  };
  for (const char* line : bad) {
    const auto r = parse(split(line));
    EXPECT_TRUE(r.refused) << line;
    EXPECT_NE(r.refused.value_or(""), "") << line;
  }
  EXPECT_EQ(parse(split("reset 1.2.3")).refused, "ADDRESS: not an IPv4 address: 1.2.3");
  EXPECT_EQ(parse(split("--own-address=1.2.3.400 search")).refused, "--own-address: not an IPv4 address: 1.2.3.400");
}

TEST(Options, FilterFirmwareAndWatchCommands) {
  auto r = parse(split("macfilter 10.0.0.2 import deny-range /tmp/DeniedRange.mac"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.command, Command::MacFilter);
  EXPECT_EQ(r.options.address, "10.0.0.2");
  EXPECT_EQ(r.options.filter_action, FilterAction::Import);
  EXPECT_EQ(r.options.filter_group, 2);
  EXPECT_EQ(r.options.filter_argument, "/tmp/DeniedRange.mac");

  r = parse(split("macfilter 10.0.0.2"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.filter_action, FilterAction::List);
  r = parse(split("macfilter 10.0.0.2 del allow 00:60:B3:00:00:01"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.filter_action, FilterAction::Delete);
  EXPECT_EQ(r.options.filter_group, 1);

  r = parse(split("firmware 10.0.0.2 http://127.0.0.1:8080/rom.elf --firmware-server fw.lab:8080"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.command, Command::Firmware);
  EXPECT_EQ(r.options.firmware_source, "http://127.0.0.1:8080/rom.elf");
  EXPECT_EQ(r.options.firmware_server, "fw.lab:8080");
  EXPECT_TRUE(parse({"firmware", "10.0.0.2", std::string(101, 'a')}).refused);
  EXPECT_FALSE(r.options.fleet);
  // Many devices: listed, in a file, or the network to search.
  for (const char* targets : {"10.0.0.2,10.0.0.3", "@lobby.txt", "10.0.0.0/24"}) {
    r = parse({"firmware", targets, "rom.elf", "--parallel", "4"});
    ASSERT_FALSE(r.refused) << targets << ": " << *r.refused;
    EXPECT_TRUE(r.options.fleet);
    EXPECT_EQ(r.options.targets, targets);
    EXPECT_EQ(r.options.firmware_source, "rom.elf");
    EXPECT_EQ(r.options.parallel, 4);
  }
  EXPECT_TRUE(parse({"firmware", "10.0.0.2,10.0.0.3", std::string(101, 'a')}).refused);
  EXPECT_TRUE(parse(split("firmware 10.0.0.2,10.0.0.3 rom.elf --dir /tmp")).refused);
  EXPECT_EQ(parse(split("firmware 10.0.0.0/16 rom.elf")).refused,
            "TARGETS: not a network to search (A.B.C.0/24): 10.0.0.0/16");

  r = parse(split("watch 10.0.0.2"));
  ASSERT_FALSE(r.refused) << *r.refused;
  EXPECT_EQ(r.options.command, Command::Watch);
  EXPECT_FALSE(r.options.timeout_given);
  EXPECT_TRUE(parse(split("watch 10.0.0.2 --timeout 5")).options.timeout_given);
  EXPECT_EQ(parse(split("watch 10.0.0.2 --events 2")).options.events, 2);
  EXPECT_TRUE(parse(split("watch 10.0.0.2 --events 0")).refused);
}

}  // namespace
}  // namespace airmastctl
