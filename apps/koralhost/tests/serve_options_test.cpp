/*
 * Tests the serve subcommand, which is added to the same parser as the one-shot host's options.
 * CommandLine builds that parser the way main does, with separate Options and ServeOptions behind
 * it. The tests check that words after "serve" fill only the ServeOptions and leave the one-shot
 * keywords empty. They also check serve's defaults and the list form of --bus, and that a command
 * line without "serve" never parses the subcommand. Bad values, one-shot options used after
 * "serve", and one-shot words placed before "serve" are all refused.
 */
#include <gtest/gtest.h>

#include "apps/common/tests/refusal.h"
#include "apps/koralhost/serve.h"

namespace koralhost {
namespace {

using Args = std::vector<std::string>;

// koralhost's whole command line, as main builds it.
struct CommandLine {
  Options options;
  ServeOptions serve;
  // Members are built in the order they are declared, so options and serve must already exist when
  // the parser binds to them here.
  std::unique_ptr<CLI::App> app = command_line(options);
  CLI::App* serve_command = add_serve_command(*app, serve);
};

TEST(ServeOptionsTest, ServiceOptionsAndTheOneShotHostsKeywordsAndAir) {
  CommandLine line;
  // Keywords, --ap-channel and --bus given after "serve" belong to the service, not to the
  // one-shot run.
  ASSERT_EQ(
      koral_cli::refusal(*line.app, Args{"serve", "--cards", "3", "--socket", "/run/k.sock", "--registry=/var/r.db",
                                         "SSID=lab", "--ap-channel", "11", "--bus", "usb"}),
      std::nullopt);
  EXPECT_TRUE(line.serve_command->parsed());
  const auto& o = line.serve;
  EXPECT_EQ(o.service.cards, 3);
  EXPECT_EQ(o.socket, "/run/k.sock");
  EXPECT_EQ(o.registry, "/var/r.db");
  EXPECT_EQ(o.service.keywords, (std::vector<std::pair<std::string, std::string>>{{"SSID", "lab"}}));
  EXPECT_EQ(o.service.access_point.channel, 11);
  EXPECT_EQ(o.service.buses, std::vector<sim::AdapterBus>{sim::AdapterBus::Usb});
  EXPECT_TRUE(line.options.keywords.empty()) << "the one-shot run's keywords are not the service's";

  CommandLine defaults;
  // A bare "serve" gives one card on the PcCard bus, with no socket and no TAP prefix.
  ASSERT_EQ(koral_cli::refusal(*defaults.app, Args{"serve"}), std::nullopt);
  EXPECT_EQ(defaults.serve.service.cards, 1);
  EXPECT_EQ(defaults.serve.service.buses, std::vector<sim::AdapterBus>{sim::AdapterBus::PcCard});
  EXPECT_TRUE(defaults.serve.socket.empty());
  EXPECT_TRUE(defaults.serve.service.tap_prefix.empty());

  CommandLine lab;
  // --bus takes a comma-separated list and keeps its order: pccard first, then usb.
  ASSERT_EQ(koral_cli::refusal(*lab.app, Args{"serve", "--cards=3", "--bus", "pccard,usb", "--tap=kl", "-w", "air.pcap",
                                              "--neighbours", "3"}),
            std::nullopt);
  EXPECT_EQ(lab.serve.service.buses, (std::vector<sim::AdapterBus>{sim::AdapterBus::PcCard, sim::AdapterBus::Usb}));
  EXPECT_EQ(lab.serve.service.tap_prefix, "kl");
  EXPECT_EQ(lab.serve.service.capture, "air.pcap");
  EXPECT_EQ(lab.serve.service.neighbours, 3);

  CommandLine one_shot;
  // With no "serve" word, the one-shot options are read and the subcommand stays unparsed.
  ASSERT_EQ(koral_cli::refusal(*one_shot.app, Args{"SSID=lab", "--seconds", "1"}), std::nullopt);
  EXPECT_FALSE(one_shot.serve_command->parsed());
}

TEST(ServeOptionsTest, WhatServeDoesNotTakeIsAUsageError) {
  // --cards is refused at 0 and at 5, while 1 and 3 are accepted above; an empty --registry is
  // refused; one-shot words placed before "serve" are refused.
  const Args cases[] = {
      {"serve", "--cards", "0"},
      {"serve", "--cards", "5"},
      {"serve", "--cards"},
      {"serve", "--socket"},
      {"serve", "--registry", ""},
      {"serve", "--seconds", "3"},
      {"serve", "--capture"},
      {"serve", "--bus", "pccard,isa"},
      {"serve", "--tap", "a-prefix-too-long"},
      {"serve", "--neighbours", "9"},
      {"--seconds", "3", "serve"},
      {"SSID=lab", "serve"},
      // Keywords are checked as the one-shot host checks them.
      {"serve", "NoSuchKeyword=1"},
  };
  for (const auto& args : cases) {
    CommandLine line;
    EXPECT_NE(koral_cli::refusal(*line.app, args), std::nullopt) << args[0] << " " << args[1];
  }
  // The one-shot run's options are named as such, whatever follows them.
  for (const Args& args : {Args{"serve", "--seconds", "3"}, Args{"serve", "-s"}, Args{"serve", "--seconds=3", "X"}}) {
    CommandLine line;
    EXPECT_EQ(koral_cli::refusal(*line.app, args), "--seconds is not an option of serve");
  }
}

}  // namespace
}  // namespace koralhost
