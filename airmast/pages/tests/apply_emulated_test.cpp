// "Apply Changes" from the pages against an emulated device on loopback
// UDP, on the virtual clock: the device checks the record, takes a good one
// with a restart and comes back at its new address, where the manager finds
// it again.

#include <gtest/gtest.h>

#include "airmast/pages/tests/emulated_pages_rig.h"

namespace airmast::testing {
namespace {

using Rig = PagesRig;

TEST(ApplyToEmulatedDevice, TheDeviceRestartsAtItsNewAddressAndTheManagerFollowsIt) {
  Rig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  EXPECT_EQ(r.pages.general().ssid(), "lobby");
  EXPECT_EQ(r.pages.stations().rows().size(), 2u);

  Ipv4Bytes moved{};
  ip_text_to_bytes(r.prefix + "40", moved);
  r.pages.general().set_ip_address(moved);
  r.pages.general().set_ssid("yard");
  r.pages.general().set_channel_index(10);
  ASSERT_TRUE(r.dlg.command(DlgCommand::Apply));
  r.run_answering(0.5);
  EXPECT_TRUE(r.shown("Succeed Apply Changes"));
  EXPECT_EQ(device.restarts(), 1);
  EXPECT_FALSE(r.dlg.session_open());

  r.run_answering(15);
  EXPECT_TRUE(r.dlg.config_loaded());
  EXPECT_EQ(r.socket.target_host(), r.prefix + "40");
  EXPECT_EQ(r.settings.current_address(), r.prefix + "40");
  EXPECT_EQ(ip_bytes_to_text(device.address()), r.prefix + "40");
  EXPECT_EQ(r.pages.general().ssid(), "yard");
  EXPECT_EQ(r.pages.general().channel_index(), 10);
  EXPECT_EQ(device.restarts(), 1);
}

TEST(ApplyToEmulatedDevice, ARecordTheDeviceRefusesIsAnsweredWithFailureAndReadAgain) {
  Rig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  Ipv4Bytes broadcast{};
  ip_text_to_bytes(r.prefix + "255", broadcast);
  r.pages.general().set_ip_address(broadcast);
  r.pages.general().set_ssid("never");
  ASSERT_TRUE(r.dlg.command(DlgCommand::Apply));
  r.run_answering(3);
  EXPECT_TRUE(r.shown("Failed Apply Changes"));
  EXPECT_EQ(device.restarts(), 0);
  // Read again: the page shows the device's values, not the refused ones.
  EXPECT_EQ(r.pages.general().ssid(), "lobby");
  EXPECT_EQ(ip_bytes_to_text(r.pages.general().ip_address()), r.prefix + "2");
  EXPECT_TRUE(r.dlg.session_open());
}

TEST(ApplyToEmulatedDevice, APageThatRefusesItsValuesStopsApplyBeforeThePassword) {
  Rig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  auto& radius = r.pages.radius().edit();
  radius.dhcp_use = 1;
  radius.lease_days = radius.lease_hours = radius.lease_minutes = 0;
  EXPECT_TRUE(r.dlg.command(DlgCommand::Apply));
  EXPECT_TRUE(r.shown("Invalid Lease Duration(Lease Duration > 1 Minute)"));
  EXPECT_FALSE(r.dlg.passwd().visible());
  r.run_answering(2);
  EXPECT_FALSE(r.shown("Succeed Apply Changes"));
  EXPECT_EQ(device.restarts(), 0);
}

}  // namespace
}  // namespace airmast::testing
