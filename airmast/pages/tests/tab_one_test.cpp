/*
 * Checks the TabOne page as it loads records built from good_record(), reports bad fields, builds
 * outgoing records with fill, and answers its setters, undo and enable. Every message box the page
 * raises is captured by the Boxes fixture. Each test builds a fresh General, so both the page and
 * the captured boxes start empty. A test either changes fields of a good record before load and
 * reads back the controls through the accessors, or edits the controls and reads the record that
 * fill produces. The load tests also fix the order of the checks: the first bad field shows its
 * message or messages, ends the load and leaves the action buttons disabled.
 */
#include "airmast/pages/tab_one.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airmast/pages/tests/page_fixture.h"

namespace airmast::testing {
namespace {

using ::testing::ElementsAre;

// Builds a TabOne on the fixture's context, so every box the page shows is recorded in the
// inherited boxes. Base classes are built before members, so context already exists when page is
// constructed.
struct General : Boxes {
  TabOne page{context};
};

// A record with no bad field loads without a single box and selects one item in each control
// group.
TEST(TabOne, LoadsTheGeneralGroupAndEnablesItsButtons) {
  General g;
  // ASSERT rather than EXPECT, so the accessors below are never read from a page whose load
  // failed.
  ASSERT_TRUE(g.page.load(good_record()));
  EXPECT_TRUE(g.boxes.shown().empty());
  EXPECT_EQ(g.page.type_index(), 0);
  EXPECT_TRUE(g.page.channel_enabled());
  EXPECT_FALSE(g.page.gauges_shown());
  EXPECT_EQ(g.page.ssid(), "lobby");
  EXPECT_EQ(g.page.description(), "Hall");
  EXPECT_EQ(g.page.channel_index(), 5);
  EXPECT_EQ(g.page.mac_text(), "00:60:B3:01:02:03");
  EXPECT_EQ(g.page.wep_index(), 1);
  EXPECT_EQ(g.page.generation_index(), 1);
  EXPECT_FALSE(g.page.passphrase_enabled());
  EXPECT_TRUE(g.page.keys_enabled());
  EXPECT_EQ(g.page.default_key_index(), 1);
  EXPECT_EQ(g.page.key_byte_text(0), "01");
  EXPECT_EQ(g.page.key_byte_text(19), "e5");
  // The key boxes show the mask "**" while key_byte_text still returns the received byte, so the
  // real key is never visible in a box.
  EXPECT_EQ(g.page.key_box(7), "**");
  EXPECT_TRUE(g.page.buttons_enabled());
}

TEST(TabOne, EveryReceivedCheckShowsItsMessageAndEndsTheLoad) {
  struct Case {
    void (*change)(ApConfigRecord&);
    std::vector<std::string> texts;
  };
  // Each case changes one field of a good record. texts lists every box expected, in order, and
  // the last one is always the "Received invalid …" summary. Both passphrase cases first set porm
  // to 1, because the passphrase length is only judged in that mode. In the two key cases a
  // detailed line comes before the summary, and keys[1] appears in that detail as "key2".
  const Case cases[] = {
      {[](ApConfigRecord& r) { r.ap_type = 0; }, {"Received invalid AP Type(0) from Access Point."}},
      {[](ApConfigRecord& r) { r.ap_type = 4; }, {"Received invalid AP Type(4) from Access Point."}},
      {[](ApConfigRecord& r) { r.ssid.length = 40; }, {"Received invalid SSID len(40) from Access Point."}},
      {[](ApConfigRecord& r) { r.description.length = 40; },
       {"Received invalid Description len(40) from Access Point."}},
      {[](ApConfigRecord& r) { r.default_channel = 14; }, {"Received invalid Default Channel(14) from Access Point."}},
      {[](ApConfigRecord& r) { r.default_channel = 0; }, {"Received invalid Default Channel(0) from Access Point."}},
      {[](ApConfigRecord& r) { r.privacy_invoked = 3; }, {"Received invalid PrivacyInvoked(3) from Access Point."}},
      {[](ApConfigRecord& r) { r.porm = 3; }, {"Received invalid PorM(3) from Access Point."}},
      {[](ApConfigRecord& r) { r.porm = 1, r.passphrase.length = 0; },
       {"Received invalid Passphrase len(0) from Access Point."}},
      {[](ApConfigRecord& r) { r.porm = 1, r.passphrase.length = 40; },
       {"Received invalid Passphrase len(40) from Access Point."}},
      {[](ApConfigRecord& r) { r.keys[1].length = 13; },
       {"64 wep key2 length error (14 : 13)", "Received invalid 64 Wep Key length from Access Point."}},
      {[](ApConfigRecord& r) { r.privacy_invoked = 2; },
       {"Invalid 128 wep key length (38 : 14)", "Received invalid 128 Wep Key length(14) from Access Point."}},
      {[](ApConfigRecord& r) { r.wep_default_key = 5; }, {"Received invalid Wep Default Key(5) from Access Point."}},
  };
  // A fresh General for each case keeps the boxes and page state of one case out of the next.
  for (const Case& c : cases) {
    General g;
    ApConfigRecord r = good_record();
    c.change(r);
    // The streamed text names the failing case in the test output.
    EXPECT_FALSE(g.page.load(r)) << c.texts.back();
    EXPECT_EQ(g.boxes.texts(), c.texts);
    EXPECT_FALSE(g.page.buttons_enabled()) << c.texts.back();
  }
}

// The type is judged before the SSID and the address are read, so a bad type leaves both at their
// empty defaults.
TEST(TabOne, ABadTypeLeavesEverythingAfterItUnloaded) {
  General g;
  ApConfigRecord r = good_record();
  r.ap_type = 4;
  g.page.load(r);
  EXPECT_EQ(g.page.ssid(), "");
  EXPECT_EQ(g.page.ip_address(), Ipv4Bytes{});
}

// The highest accepted values: channel 13, a 39-character SSID and type 3. Type 3 also switches
// the channel control off and shows the gauges.
TEST(TabOne, BoundaryValuesLoad) {
  General g;
  ApConfigRecord r = good_record();
  r.default_channel = 13;
  r.ssid = {39, std::string(39, 's')};
  r.ap_type = 3;
  ASSERT_TRUE(g.page.load(r));
  EXPECT_EQ(g.page.ssid().size(), 39u);
  EXPECT_FALSE(g.page.channel_enabled());  // a slave bridge follows its master's channel
  EXPECT_TRUE(g.page.gauges_shown());
  // Shown but not blank: the gauges keep values here even though show_gauges has not been called.
  EXPECT_FALSE(g.page.gauges_blank());
}

// The first load fills every key byte. The second load switches to 128-bit manual keys and writes
// only key one's 13 bytes. Bytes past index 12 keep what the first load put there, the default-key
// selector is hidden, and its index of 1 is left as it was.
TEST(TabOne, ManualKeysOf128BitsLoadKeyOneOnlyAndLeaveTheDefaultKey) {
  General g;
  ApConfigRecord r = good_record();
  g.page.load(r);
  r.privacy_invoked = 2;
  r.wep_default_key = 4;
  r.keys[0] = LengthText::of("0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16");
  ASSERT_TRUE(g.page.load(r));
  EXPECT_EQ(g.page.default_key_index(), 1);
  EXPECT_EQ(g.page.key_byte_text(12), "16");
  EXPECT_EQ(g.page.key_byte_text(13), "24");  // key 3's bytes, as they were
  EXPECT_EQ(g.page.visible_key_boxes(), 13);
  EXPECT_FALSE(g.page.default_key_shown());
}

// With no edits, fill sends the key fields exactly as received and puts the given manager address
// into the record. The default-key index, which read back as 1 after load, goes out as 2.
TEST(TabOne, UneditedManualKeysAreSentAsTheyCame) {
  General g;
  g.page.load(good_record());
  ApConfigRecord out;
  ASSERT_TRUE(g.page.fill(out, {192, 168, 1, 20}));
  EXPECT_EQ(out.keys, good_record().keys);
  EXPECT_EQ(out.manager_address, (Ipv4Bytes{192, 168, 1, 20}));
  EXPECT_EQ(out.porm, 2);
  EXPECT_EQ(out.wep_default_key, 2);
  EXPECT_EQ(out.passphrase, LengthText{});  // manual keys send no passphrase
}

// One typed digit is padded to " A" and lower case is kept as typed. A non-hex pair shows "Invalid
// HexDigit" and empties the box. fill rebuilds the key as colon-separated pairs: 5 bytes give 5×2
// digits plus 4 colons, which is 14 characters.
TEST(TabOne, KeyBoxesTakeTwoHexDigitsAndPadOne) {
  General g;
  g.page.load(good_record());
  EXPECT_TRUE(g.page.set_key_box(0, "A"));
  EXPECT_TRUE(g.page.set_key_box(1, "a1"));
  for (const char* bad : {"G1", "g1"}) {
    g.boxes.clear();
    EXPECT_FALSE(g.page.set_key_box(2, bad));
    EXPECT_THAT(g.boxes.texts(), ElementsAre("Invalid HexDigit"));
    EXPECT_EQ(g.page.key_box(2), "");
  }
  EXPECT_TRUE(g.page.set_key_box(2, "FF"));
  ApConfigRecord out;
  ASSERT_TRUE(g.page.fill(out, {}));
  EXPECT_EQ(out.keys[0].text, " A:a1:FF:04:05");
  EXPECT_EQ(out.keys[0].length, 14);
}

// An emptied box goes out as two spaces, so the key keeps its length of 14. The first box is
// emptied by the refused "G1", the second by typing "".
TEST(TabOne, EmptiedKeyBoxesKeepTheKeyLengthAndLongTextIsNotTaken) {
  General g;
  g.page.load(good_record());
  g.page.set_key_box(2, "G1");  // emptied after its message
  g.page.set_key_box(3, "");
  ApConfigRecord out;
  ASSERT_TRUE(g.page.fill(out, {}));
  EXPECT_EQ(out.keys[0].text, "01:02:  :  :05");

  General w;
  ApConfigRecord r = good_record();
  r.privacy_invoked = 2;
  r.keys[0] = LengthText::of("0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16");
  w.page.load(r);
  // A three-character entry is refused outright, so the box keeps its mask. fill then sends key
  // one unchanged and key two empty.
  w.page.set_key_box(4, "123");  // more than a box holds is not taken
  EXPECT_EQ(w.page.key_box(4), "**");
  ApConfigRecord out128;
  ASSERT_TRUE(w.page.fill(out128, {}));
  EXPECT_EQ(out128.keys[0], r.keys[0]);
  EXPECT_EQ(out128.keys[1], LengthText{});
}

// The passphrase box always shows eight stars. Until it is edited, fill sends the received
// passphrase. A 33-character phrase is refused, so the phrase accepted just before it is the one
// sent.
TEST(TabOne, PassphraseIsSentAsReceivedUnlessEdited) {
  General g;
  ApConfigRecord r = good_record();
  r.porm = 1;
  g.page.load(r);
  EXPECT_EQ(g.page.passphrase_box(), "********");
  EXPECT_TRUE(g.page.passphrase_enabled());
  ApConfigRecord out;
  g.page.fill(out, {});
  EXPECT_EQ(out.passphrase, LengthText::of("koralwep"));
  EXPECT_TRUE(g.page.set_passphrase("another phrase"));
  EXPECT_FALSE(g.page.set_passphrase(std::string(33, 'p')));
  g.page.fill(out, {});
  EXPECT_EQ(out.passphrase, LengthText::of("another phrase"));
}

// With privacy off, the key and passphrase controls are disabled and fill zeroes privacy_invoked
// and porm and leaves the keys empty.
TEST(TabOne, WepOffSendsNoWepFields) {
  General g;
  ApConfigRecord r = good_record();
  r.privacy_invoked = 0;
  g.page.load(r);
  EXPECT_FALSE(g.page.keys_enabled());
  EXPECT_FALSE(g.page.passphrase_enabled());
  EXPECT_EQ(g.page.generation_index(), 0);
  ApConfigRecord out;
  g.page.fill(out, {});
  EXPECT_EQ(out.privacy_invoked, 0);
  EXPECT_EQ(out.porm, 0);
  EXPECT_EQ(out.keys[0], LengthText{});
}

// undo goes back to the last loaded record, undoing the SSID, channel and WEP edits. enable(false)
// then blanks every control, masks the key boxes, blanks the gauges and disables the buttons.
TEST(TabOne, UndoRestoresTheLastLoadAndClearingEmptiesThePage) {
  General g;
  g.page.load(good_record());
  g.page.set_ssid("changed");
  g.page.set_channel_index(0);
  g.page.set_wep_index(0);
  g.page.undo();
  EXPECT_EQ(g.page.ssid(), "lobby");
  EXPECT_EQ(g.page.channel_index(), 5);
  EXPECT_TRUE(g.page.keys_enabled());
  g.page.enable(false);
  EXPECT_EQ(g.page.ssid(), "");
  EXPECT_FALSE(g.page.type_index());
  EXPECT_EQ(g.page.key_box(0), "**");
  EXPECT_TRUE(g.page.gauges_blank());
  EXPECT_FALSE(g.page.buttons_enabled());
}

// Link quality 46 on a 0..92 gauge paints as 46×100/92 = 50%. An unwarned gauge starts blue and a
// warned one starts yellow.
TEST(TabOne, OnlyASlaveBridgesGaugesShowTheLinkValues) {
  General g;
  ApConfigRecord r = good_record();
  r.ap_type = 3;
  g.page.load(r);
  g.page.show_gauges(Gauge{46, 0, 92, false}, Gauge{27, 27, 154, true});
  EXPECT_EQ(g.page.link_quality_bar().paint(92).text, "50%");
  EXPECT_EQ(g.page.link_quality_bar().start_colour(), (Rgb{0, 0, 255}));
  EXPECT_EQ(g.page.signal_strength_bar().start_colour(), (Rgb{255, 255, 0}));
  EXPECT_TRUE(g.page.signal_strength_bar().paint(154).surface);  // at its lower bound

  // With type 1, the same values leave the bar painting its surface, in line with the rule in the
  // test name that only a slave bridge shows link values.
  r.ap_type = 1;
  g.page.load(r);
  g.page.show_gauges(Gauge{46, 0, 92, false}, Gauge{100, 27, 154, false});
  EXPECT_TRUE(g.page.link_quality_bar().paint(92).surface);
  g.page.enable(false);
  EXPECT_TRUE(g.page.link_quality_bar().blank());
}

// On a page that has never been loaded: the SSID takes at most 32 characters, the channel and type
// indexes outside their lists are refused, and type index 2 switches the channel control off at
// once, without a load.
TEST(TabOne, SettersRefuseWhatTheControlsWouldNotTake) {
  General g;
  EXPECT_FALSE(g.page.set_ssid(std::string(33, 's')));
  EXPECT_TRUE(g.page.set_ssid(std::string(32, 's')));
  EXPECT_FALSE(g.page.set_description(std::string(33, 'd')));
  EXPECT_FALSE(g.page.set_channel_index(13));
  EXPECT_FALSE(g.page.set_type_index(3));
  EXPECT_FALSE(g.page.set_wep_index(-1));
  EXPECT_TRUE(g.page.set_type_index(2));
  EXPECT_FALSE(g.page.channel_enabled());
}

}  // namespace
}  // namespace airmast::testing
