#include "platform/net/own_address.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(HostOwnAddress, EnvironmentOverrideWinsAndIsNormalised) {
  ::setenv("KORAL_OWN_ADDRESS", "127.61.9.7", 1);
  EXPECT_EQ(platform::HostOwnAddress().lookup(), "127.61.9.7");
  ::unsetenv("KORAL_OWN_ADDRESS");
}

TEST(HostOwnAddress, MalformedOverrideFallsBackToTheHostName) {
  ::unsetenv("KORAL_OWN_ADDRESS");
  const std::string from_host = platform::HostOwnAddress().lookup();
  ::setenv("KORAL_OWN_ADDRESS", "not an address", 1);
  EXPECT_EQ(platform::HostOwnAddress().lookup(), from_host);
  ::unsetenv("KORAL_OWN_ADDRESS");
}

}  // namespace
