// The configuration page: what it loads, the profile name list, applying
// (registry, driver, current profile) and its failure message.
#include "client/applet/config_page.h"

#include <gtest/gtest.h>

#include "client/applet/tests/applet_fixture.h"
#include "drivers/core/oids.h"

namespace applet::testing {
namespace {

// Adds helpers that store a profile's settings under its key and write the name list with room for
// five names.
class ConfigPageTest : public AppletTest {
 protected:
  void profile(const std::string& name, const std::string& ssid) {
    NetworkSettings s;
    s.profile_name = name;
    s.ssid = ssid;
    ProfileStore(helpers_).write(ProfileStore::profile_key(name), s);
  }
  void names(const std::vector<std::string>& list) { ProfileStore(helpers_).write_names(list, 5); }
};

TEST_F(ConfigPageTest, OpensWithTheParametersKeyUnchangedAndTheAdaptersChannels) {
  helpers_.write_text(HKLM, parameters_, "SSID", "yard");
  helpers_.write_number(HKLM, parameters_, "NetworkType", 0);
  // Bytes 00 1E read as the mask 0x1E00, bits 9 to 12, so channels 10 to 13 are allowed. The
  // stored 11 is among them and stays, while 3 is clamped up to 10.
  device_.answers[OID_PRIV_CHANNEL_LIST] = {0x00, 0x1E};  // 10..13
  ConfigPage page(context());
  EXPECT_EQ(page.settings().ssid, "yard");
  EXPECT_EQ(page.settings().channel, 11);
  EXPECT_EQ(page.channels().first, 10);
  EXPECT_EQ(page.channels().last, 13);
  EXPECT_FALSE(page.changed());
  EXPECT_TRUE(page.channel_enabled());
  // Network type 0 is ad hoc, so the channel can be edited, and without demo mode only two types
  // are offered.
  EXPECT_EQ(page.network_type_choices(), 2);
  page.set_channel(3);
  EXPECT_EQ(page.settings().channel, 10);
  EXPECT_TRUE(page.changed());
}

TEST_F(ConfigPageTest, TheThirdNetworkTypeIsOfferedInDemoModeOrWhenItIsCurrent) {
  helpers_.write_number(HKLM, parameters_, "AdhocDemoMode", 1);
  EXPECT_EQ(ConfigPage(context()).network_type_choices(), 3);
  helpers_.write_number(HKLM, parameters_, "AdhocDemoMode", 0);
  ConfigPage plain(context());
  plain.set_network_type_choice(2);
  EXPECT_EQ(plain.settings().network_type_choice, 1) << "not offered: refused";
  // A stored 3 maps to the third choice, so that choice is offered even with demo mode off.
  helpers_.write_number(HKLM, parameters_, "NetworkType", 3);
  EXPECT_EQ(ConfigPage(context()).network_type_choices(), 3);
}

TEST_F(ConfigPageTest, ANameInTheListInAnyCaseLoadsThatProfile) {
  profile("Home", "home-net");
  profile("Office", "corvane");
  names({"Home", "Office"});
  ConfigPage page(context());
  std::vector<std::string> chosen;
  page.on_profile_chosen([&](const std::string& key) { chosen.push_back(key); });
  // The match ignores case, and Office is second in the list, which gives index 1.
  ASSERT_TRUE(page.enter_profile_name("OFFICE"));
  EXPECT_EQ(page.settings().ssid, "corvane");
  EXPECT_EQ(page.selected_profile(), 1);
  EXPECT_TRUE(page.changed());
  EXPECT_EQ(chosen, std::vector<std::string>{ProfileStore::profile_key("Office")});
  EXPECT_EQ(page.sheet_title(), "Office - " + text(16392));
}

TEST_F(ConfigPageTest, ANewNameGoesFirstAndTheOldestProfileGoesOnlyWhenApplied) {
  names({"A", "B", "C", "D", "E"});
  for (const char* n : {"A", "B", "C", "D", "E"}) profile(n, n);
  ConfigPage page(context());
  // With five names already listed, a new name goes in front and the last one, E, falls off the
  // list; E's key stays until apply.
  ASSERT_TRUE(page.enter_profile_name("F"));
  EXPECT_EQ(page.profile_names(), (std::vector<std::string>{"F", "A", "B", "C", "D"}));
  ASSERT_TRUE(page.enter_profile_name("G")) << "a second new name replaces the pending one";
  EXPECT_EQ(page.profile_names(), (std::vector<std::string>{"G", "A", "B", "C", "D"}));
  EXPECT_TRUE(registry_.key_exists(HKLM, ProfileStore::profile_key("E"))) << "nothing is deleted before the apply";
  page.apply();
  EXPECT_FALSE(registry_.key_exists(HKLM, ProfileStore::profile_key("E")));
  EXPECT_EQ(ProfileStore(helpers_).names(5), (std::vector<std::string>{"G", "A", "B", "C", "D"}));
  EXPECT_EQ(read_text(parameters_, "ProfileName"), "G");
}

TEST_F(ConfigPageTest, EmptyAndUnsafeNamesAndLongSsidsAreRefused) {
  ConfigPage page(context());
  EXPECT_FALSE(page.enter_profile_name(""));
  // A backslash separates registry key names. The 129-byte name is one byte over the 128-byte
  // limit, and the 33-byte SSID is one over the 32-byte limit.
  EXPECT_FALSE(page.enter_profile_name("a\\b"));
  EXPECT_FALSE(page.enter_profile_name(std::string(129, 'n')));
  EXPECT_FALSE(page.set_ssid(std::string(33, 's')));
  EXPECT_TRUE(page.set_ssid(std::string(32, 's')));
  // Each of the four refusals shows a message, and the accepted 32-byte SSID shows none.
  EXPECT_EQ(messages_.shown().size(), 4u);
  EXPECT_EQ(page.settings().profile_name, "Default");
}

TEST_F(ConfigPageTest, ApplyWritesTheParametersKeySendsTheSequenceAndSavesTheCurrentProfile) {
  names({"Home"});
  profile("Home", "home-net");
  ConfigPage page(context());
  std::vector<PageEvent::Kind> events;
  page.add_listener([&](const PageEvent& e) { events.push_back(e.kind); });
  page.enter_profile_name("Lab");
  page.set_ssid("lab-net");
  // Choice 0 is ad hoc, so the channel step is part of the sequence.
  page.set_network_type_choice(0);
  page.set_channel(4);
  const auto before = loop_.now();
  ASSERT_TRUE(page.apply());
  // The virtual clock lets the test check the wait after the reset exactly.
  EXPECT_EQ(loop_.now() - before, std::chrono::milliseconds(3000)) << "the reset is given time to settle";
  EXPECT_FALSE(page.changed());
  EXPECT_EQ(read_text(parameters_, "SSID"), "lab-net");
  EXPECT_EQ(read_number(parameters_, "NetworkType"), 0);
  EXPECT_EQ(read_text(ProfileStore::profile_key("Lab"), "SSID"), "lab-net");
  // The applied profile becomes "0", and the other profiles follow it.
  EXPECT_EQ(read_text(kProfilesKey, "0"), "Lab");
  EXPECT_EQ(read_text(kProfilesKey, "1"), "Home");
  EXPECT_EQ(device_.codes().back(), OID_PRIV_RESET);
  EXPECT_NE(std::find(events.begin(), events.end(), PageEvent::Kind::kApplied), events.end());
}

TEST_F(ConfigPageTest, AnUnchangedApplySendsNothingToTheDriver) {
  ConfigPage page(context());
  // Clears the requests made while the page opened, so that only those from apply are counted.
  device_.sent.clear();
  ASSERT_TRUE(page.apply());
  EXPECT_TRUE(device_.sent.empty());
  // Even an apply with nothing changed saves the current profile name.
  EXPECT_EQ(read_text(kProfilesKey, "0"), "Default");
}

TEST_F(ConfigPageTest, AFailedApplyShowsItsStepOnceForThePagesLife) {
  ConfigPage page(context());
  device_.failing_codes = {OID_PRIV_SET_TX_RATE};
  device_.error = 1167;
  std::vector<int> steps;
  page.add_listener([&](const PageEvent& e) {
    if (e.kind == PageEvent::Kind::kApplyFailed) steps.push_back(e.step);
  });
  page.set_ssid("one");
  EXPECT_FALSE(page.apply());
  EXPECT_TRUE(page.changed());
  page.set_ssid("two");
  EXPECT_FALSE(page.apply());
  // 32 is the rate step. Both failures report it, but the message is shown only once.
  EXPECT_EQ(steps, (std::vector<int>{32, 32}));
  // The status is the failing step, a dot, then the device's error code.
  ASSERT_EQ(messages_.texts(), std::vector<std::string>{text(16393) + "\n\nStatus 32.1167"});
  EXPECT_EQ(read_text(parameters_, "SSID"), "two") << "the registry still holds the values";
}

TEST_F(ConfigPageTest, WithoutTheAdapterTheValuesAreSavedAndNothingIsShown) {
  ConfigPage page(context());
  // The adapter is marked absent after the page opened, so apply finds no adapter.
  device_.present = false;
  page.set_ssid("later");
  EXPECT_TRUE(page.apply());
  EXPECT_TRUE(messages_.shown().empty());
  EXPECT_EQ(read_text(parameters_, "SSID"), "later");
}

TEST_F(ConfigPageTest, UndoGoesBackToWhatWasLastApplied) {
  names({"Home"});
  ConfigPage page(context());
  page.set_ssid("typed");
  page.enter_profile_name("New");
  page.undo();
  EXPECT_EQ(page.settings().ssid, "ANY");
  EXPECT_EQ(page.profile_names(), std::vector<std::string>{"Home"});
  EXPECT_FALSE(page.changed());
}

TEST_F(ConfigPageTest, ResetToDefaultsAppliesThemAndTurnsWepOff) {
  helpers_.write_text(HKLM, parameters_, "SSID", "yard");
  helpers_.write_number(HKLM, parameters_, "WepReq", 2);
  ConfigPage page(context());
  int wep_resets = 0;
  page.on_reset_defaults([&] { ++wep_resets; });
  ASSERT_TRUE(page.reset_defaults());
  EXPECT_EQ(read_text(parameters_, "SSID"), "ANY");
  EXPECT_EQ(read_number(parameters_, "DSChannel"), 11);
  // 15 is the rate value of the last choice, which is the default.
  EXPECT_EQ(read_number(parameters_, "TxRate"), 15);
  EXPECT_EQ(read_number(parameters_, "WepReq"), 0);
  EXPECT_EQ(read_text(kProfilesKey, "0"), "Default");
  // The reset-defaults callback runs once per reset.
  EXPECT_EQ(wep_resets, 1);
  EXPECT_EQ(device_.codes().back(), OID_PRIV_RESET);
}

}  // namespace
}  // namespace applet::testing
