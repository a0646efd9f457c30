// The link status page once a second on the virtual clock: what it shows
// for each state of the link, the radio switch and the restart hold.
#include "client/applet/link_page.h"

#include <gtest/gtest.h>

#include "client/applet/tests/applet_fixture.h"
#include "drivers/core/oids.h"

namespace applet::testing {
namespace {

// Four bytes in little-endian order, the form used for the driver's 32-bit answers: u32(1) is 01
// 00 00 00.
std::vector<std::uint8_t> u32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

class LinkPageTest : public AppletTest {
 protected:
  // Defaults for a radio that is on and a link that is up; each test changes only the answers it
  // checks.
  LinkPageTest() {
    device_.answers[OID_PRIV_GET_RADIO] = u32(1);
    device_.answers[OID_PRIV_GET_NETWORK_TYPE] = {1};
    device_.answers[OID_PRIV_CURRENT_BSSID] = {0x00, 0x60, 0x1D, 0xAA, 0xBB, 0x0C};
    device_.answers[OID_PRIV_LINK_STATE] = u32(1);
    device_.answers[OID_PRIV_LINK_QUALITY] = {12};
    device_.answers[OID_PRIV_SIGNAL_LEVEL] = {4};
    device_.answers[OID_PRIV_GET_TX_RATE] = u32(8);
    device_.mib_answers[0x04050101] = {6};
    statistics(100, 50);
  }
  // A 176-byte statistics answer with the sent count at offset 12 and the received count at offset
  // 52; the values at offsets 16 and 56 are set to 1 alongside them.
  void statistics(std::uint32_t sent, std::uint32_t received) {
    std::vector<std::uint8_t> block(176, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { put_u32(std::span(block).subspan(at, 4), v); };
    put(12, sent);
    put(16, 1);
    put(52, received);
    put(56, 1);
    device_.answers[OID_PRIV_GET_STATISTICS] = block;
  }
};

TEST_F(LinkPageTest, AnAssociatedLinkShowsItsAccessPointQualitySignalRateChannelAndActivity) {
  LinkPage page(context());
  page.activate();
  EXPECT_EQ(page.link_text(), text(16416) + " - 00:60:1D:AA:BB:0C");
  EXPECT_EQ(page.quality_text(), text(16407) + " (80%)");
  EXPECT_EQ(page.quality_bar(), 12);
  EXPECT_EQ(page.signal_text(), text(16404) + " (26%)");
  EXPECT_EQ(page.rate(), 11);
  EXPECT_EQ(page.channel(), 6);
  // Activity is the difference between two refreshes, so the first refresh shows 0.
  EXPECT_EQ(page.sent_activity(), 0u) << "nothing to compare with yet";
  EXPECT_TRUE(page.restart_enabled());
  statistics(130, 60);
  loop_.run_for(std::chrono::seconds(1));
  // Over that second, 130 - 100 = 30 were sent and 60 - 50 = 10 were received.
  EXPECT_EQ(page.sent_activity(), 30u);
  EXPECT_EQ(page.received_activity(), 10u);
  // Counters lower than before give 0 rather than a wrapped difference.
  statistics(5, 5);  // counters reset by a restart
  loop_.run_for(std::chrono::seconds(1));
  EXPECT_EQ(page.sent_activity(), 0u);
  EXPECT_EQ(page.received_activity(), 0u);
}

TEST_F(LinkPageTest, TheRefreshRunsOnceASecondOnlyWhileThePageIsShown) {
  LinkPage page(context());
  page.activate();
  const auto after_first = device_.opens;
  loop_.run_for(std::chrono::seconds(5));
  // Each refresh opens the device once, so five seconds give five opens, and none follow after
  // deactivate.
  EXPECT_EQ(device_.opens - after_first, 5);
  page.deactivate();
  loop_.run_for(std::chrono::seconds(5));
  EXPECT_EQ(device_.opens - after_first, 5);
}

TEST_F(LinkPageTest, WithTheRadioOffThePageSaysSoAndShowsNoRateChannelOrActivity) {
  device_.answers[OID_PRIV_GET_RADIO] = u32(0);
  LinkPage page(context());
  page.refresh();
  EXPECT_EQ(page.link_text(), text(16441));
  EXPECT_EQ(page.quality_text(), text(16408));
  EXPECT_EQ(page.rate(), 0);
  EXPECT_EQ(page.channel(), 0);
  EXPECT_FALSE(page.radio_on());
  EXPECT_EQ(page.radio_button_text(), text(16445));
  EXPECT_FALSE(page.restart_enabled());
}

TEST_F(LinkPageTest, LinkStatesQualityValuesAndFailuresAsShown) {
  device_.answers[OID_PRIV_LINK_STATE] = u32(4);
  LinkPage page(context());
  page.refresh();
  EXPECT_EQ(page.link_text(), text(16411));
  EXPECT_EQ(page.quality_text(), text(16403));

  device_.answers[OID_PRIV_LINK_STATE] = u32(1);
  device_.answers[OID_PRIV_LINK_QUALITY] = {99};
  page.refresh();
  // A quality of 99 is shown as no value.
  EXPECT_EQ(page.quality_text(), text(16408)) << "99: no value";

  device_.failing_codes = {OID_PRIV_SIGNAL_LEVEL};
  device_.error = 31;
  device_.answers[OID_PRIV_LINK_QUALITY] = {3};
  page.refresh();
  EXPECT_EQ(page.signal_text(), text(16408)) << "a failure that left 99 is no value, and the refresh goes on";
  EXPECT_EQ(page.rate(), 11);
  device_.failure_answers[OID_PRIV_SIGNAL_LEVEL] = {7};
  page.refresh();
  // Once the failure leaves 7 in the buffer, the signal text changes and the link text carries
  // step 5 with error 31.
  EXPECT_EQ(page.signal_text(), text(16415));
  EXPECT_EQ(page.link_text(), text(16393) + "\n\n Status=5.31");
  page.refresh();
  EXPECT_EQ(page.link_text(), text(16393) + "\n\n Status=5.31") << "shown once until a refresh goes through";

  device_.present = false;
  LinkPage absent(context());
  absent.refresh();
  // Without the adapter, the failure is reported as step 9.
  EXPECT_EQ(absent.link_text(), text(16399) + "\n\n Status=9.31");
  EXPECT_EQ(absent.quality_text(), text(16415));
}

TEST_F(LinkPageTest, RestartTwiceWithinFiveSecondsSendsOneResetAndBeepsTheSecondTime) {
  LinkPage page(context());
  page.activate();
  int beeps = 0;
  page.add_listener([&](const PageEvent& e) { beeps += e.kind == PageEvent::Kind::kRefused; });
  page.restart();
  loop_.run_for(std::chrono::seconds(2));
  page.restart();
  const auto codes = device_.codes();
  // Only the first restart sends a reset. The second restart, two seconds later, raises a refused
  // event instead.
  const auto resets = std::count(codes.begin(), codes.end(), OID_PRIV_RESET);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(page.restart_enabled());
  // Six seconds after the first restart, the five-second hold has ended.
  loop_.run_for(std::chrono::seconds(4));
  EXPECT_TRUE(page.restart_enabled());
}

TEST_F(LinkPageTest, TheRadioButtonSwitchesTheRadioAndRemembersIt) {
  LinkPage page(context());
  page.refresh();
  device_.sent.clear();
  page.toggle_radio();
  ASSERT_EQ(device_.sent.size(), 1u);
  // The radio was reported on, so the toggle sends 0 and stores EnableRadio as 0.
  EXPECT_EQ(device_.sent[0], (SentRequest{OID_PRIV_SET_RADIO, u32(0)}));
  EXPECT_EQ(read_number(parameters_, "EnableRadio"), 0);
  EXPECT_EQ(page.radio_button_text(), text(16445));

  device_.failing_codes = {OID_PRIV_SET_RADIO};
  device_.error = 1167;
  page.toggle_radio();
  page.toggle_radio();
  // Two failing toggles show only one message, and its status is step 10 with error 1167.
  EXPECT_EQ(messages_.texts(), std::vector<std::string>{text(16393) + "   Status=10.1167"});
}

}  // namespace
}  // namespace applet::testing
