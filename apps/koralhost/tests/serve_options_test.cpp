#include <gtest/gtest.h>

#include "apps/koralhost/serve.h"

namespace koralhost {
namespace {

using Args = std::vector<std::string>;

TEST(ServeOptionsTest, ServiceOptionsAndTheOneShotHostsKeywordsAndAir) {
  const auto parsed = parse_serve_options(
      Args{"--cards", "3", "--socket", "/run/k.sock", "--registry", "/var/r.db", "SSID=lab", "--ap-channel", "11", "--bus", "usb"});
  ASSERT_TRUE(std::holds_alternative<ServeOptions>(parsed)) << std::get<UsageError>(parsed).message;
  const auto& o = std::get<ServeOptions>(parsed);
  EXPECT_EQ(o.service.cards, 3);
  EXPECT_EQ(o.socket, "/run/k.sock");
  EXPECT_EQ(o.registry, "/var/r.db");
  EXPECT_EQ(o.service.keywords, (std::vector<std::pair<std::string, std::string>>{{"SSID", "lab"}}));
  EXPECT_EQ(o.service.access_point.channel, 11);
  EXPECT_EQ(o.service.buses, std::vector<sim::AdapterBus>{sim::AdapterBus::Usb});
  const auto defaults = std::get<ServeOptions>(parse_serve_options({}));
  EXPECT_EQ(defaults.service.cards, 1);
  EXPECT_EQ(defaults.service.buses, std::vector<sim::AdapterBus>{sim::AdapterBus::PcCard});
  const auto mixed = std::get<ServeOptions>(parse_serve_options(Args{"--cards", "3", "--bus", "pccard,usb"}));
  EXPECT_EQ(mixed.service.buses, (std::vector<sim::AdapterBus>{sim::AdapterBus::PcCard, sim::AdapterBus::Usb}));
  EXPECT_TRUE(defaults.socket.empty());
}

TEST(ServeOptionsTest, WhatServeDoesNotTakeIsAUsageError) {
  const struct {
    Args args;
    std::string message;
  } cases[] = {
      {{"--cards", "0"}, "--cards wants a number of PC Card adapters from 1 to 4"},
      {{"--cards", "5"}, "--cards wants a number of PC Card adapters from 1 to 4"},
      {{"--cards"}, "--cards wants a number of PC Card adapters from 1 to 4"},
      {{"--socket"}, "--socket wants a path"},
      {{"--registry", ""}, "--registry wants a file"},
      {{"--seconds", "3"}, "--seconds is not an option of serve"},
      {{"--pings", "3"}, "--pings is not an option of serve"},
      {{"--capture"}, "--capture wants a file"},
      {{"--bus", "pccard,,usb"}, "--bus wants pccard or usb, or one per adapter: pccard,usb"},
      {{"--bus", "isa"}, "--bus wants pccard or usb, or one per adapter: pccard,usb"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_serve_options(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.message;
    EXPECT_EQ(std::get<UsageError>(parsed).message, c.message);
  }
  // Keywords are checked as the one-shot host checks them.
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse_serve_options(Args{"NoSuchKeyword=1"})));
}

}  // namespace
}  // namespace koralhost
