/*
 * Checks `packet_filter_accepts` case by case. Each case gives a filter bit set and a destination,
 * judged against the station's own address `kOwn` and a one-entry multicast list. Directed,
 * broadcast and multicast frames each need their own bit, an unlisted group address needs
 * all-multicast, and promiscuous takes anything.
 */
#include "drivers/core/receive/packet_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace core {
namespace {

using namespace packet_type;

// Own and other differ only in the last byte, so accepting `kOther` as directed would mean the
// comparison skipped bytes.
const MacAddress kOwn = {0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C};
const MacAddress kOther = {0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4D};
const MacAddress kAllStations = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Both group addresses share the first five bytes; only `kListed` is in the list passed to the
// filter.
const MacAddress kListed = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
const MacAddress kUnlisted = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x02};

struct FilterCase {
  const char* name;
  std::uint32_t filter;
  MacAddress destination;
  bool accepted;
};

TEST(PacketFilter, AcceptsExactlyWhatTheStackAskedFor) {
  const FilterCase cases[] = {
      {"directed to us", kDirected, kOwn, true},
      {"directed to another station", kDirected, kOther, false},
      {"to us without the directed bit", kBroadcast | kMulticast, kOwn, false},
      {"broadcast with its bit", kBroadcast, kAllStations, true},
      {"broadcast without its bit", kDirected | kAllMulticast | kMulticast, kAllStations, false},
      {"listed multicast", kMulticast, kListed, true},
      {"unlisted multicast", kMulticast, kUnlisted, false},
      {"unlisted multicast with all-multicast", kAllMulticast, kUnlisted, true},
      {"multicast with no filter bit", kDirected | kBroadcast, kListed, false},
      {"promiscuous takes another station's", kPromiscuous, kOther, true},
      {"promiscuous takes unlisted multicast", kPromiscuous, kUnlisted, true},
      {"nothing asked", 0, kOwn, false},
  };
  const std::vector<MacAddress> list = {kListed};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packet_filter_accepts(c.filter, c.destination, kOwn, list), c.accepted);
  }
}

}  // namespace
}  // namespace core
