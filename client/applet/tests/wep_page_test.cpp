// The WEP page: keys from pass phrases as the driver makes them, the key
// format checks and their messages, the scrambled registry values read back,
// and the WEP sequence with its step numbers.
#include "client/applet/wep_page.h"

#include <gtest/gtest.h>

#include "client/applet/tests/applet_fixture.h"
#include "drivers/core/requests/oids.h"
#include "client/applet/profile_store.h"
#include "drivers/core/wep/wep_keys.h"

#include <cstring>

namespace applet::testing {
namespace {

// Gives the device an adapter address and a serial number; keying() returns the same two values so
// that blobs the test writes match the keying the page gets from the device.
class WepPageTest : public AppletTest {
 protected:
  WepPageTest() {
    device_.answers[OID_802_3_PERMANENT_ADDRESS] = {0x00, 0x60, 0x1D, 0x12, 0x34, 0x56};
    device_.answers[OID_PRIV_ADAPTER_SERIAL] = {'S', 'N', '0', '0', '0', '0', '0', '0', '0', '0', '4', '2'};
  }
  core::KeyBlobKeying keying() const {
    return {{0x00, 0x60, 0x1D, 0x12, 0x34, 0x56}, {'S', 'N', '0', '0', '0', '0', '0', '0', '0', '0', '4', '2'}};
  }
};

TEST_F(WepPageTest, APassPhraseGivesTheSameFortyBitKeysEveryTimeAndPicksTheDefaultKey) {
  WepPage page(context());
  // Mode 1 asks for 40-bit keys, each shown as 10 hex digits.
  page.set_mode(1);
  page.set_field_text(WepPage::kPassPhrase, "abc");
  const WepSettings first = page.settings();
  EXPECT_EQ(page.default_key(), 1) << "'a' is 0x61";
  page.set_field_text(WepPage::kPassPhrase, "xyz");
  // Typing another phrase and then the first one again must give back exactly the first keys, so
  // the keys depend on the phrase alone.
  page.set_field_text(WepPage::kPassPhrase, "abc");
  EXPECT_EQ(page.settings().keys, first.keys);
  for (const auto& key : first.keys) EXPECT_EQ(key.size(), 10u);
  // The generator as the driver runs it: fold "abc" into 0x00636261, then the
  // linear congruential steps, bits 16-23 of each.
  std::uint32_t x = 0x00636261;
  std::string key1;
  for (int i = 0; i < 5; ++i) {
    // The unsigned arithmetic wraps modulo 2^32, and five steps give the five bytes, ten hex
    // digits, of the first key.
    x = x * 214013u + 2531011u;
    key1 += hex_text(std::vector<std::uint8_t>{static_cast<std::uint8_t>(x >> 16)});
  }
  EXPECT_EQ(first.keys[0], key1);
}

TEST_F(WepPageTest, HundredTwentyEightBitKeysAreTheDigestOfThePhraseRepeated) {
  WepPage page(context());
  // Mode 2 keys are 26 hex digits, 13 bytes, and all four slots get the same key, with default key
  // 0.
  page.set_mode(2);
  page.set_field_text(WepPage::kPassPhrase, "Quillon");
  const auto s = page.settings();
  EXPECT_EQ(s.keys[0].size(), 26u);
  EXPECT_EQ(s.keys[1], s.keys[0]);
  EXPECT_EQ(s.keys[3], s.keys[0]);
  EXPECT_EQ(page.default_key(), 0);
}

TEST_F(WepPageTest, SwitchingKeyLengthEmptiesTheKeysAndThePhrase) {
  WepPage page(context());
  page.set_mode(1);
  page.set_field_text(WepPage::kPassPhrase, "abc");
  // Changing the key length clears every field, the pass phrase included.
  page.set_mode(2);
  for (int f = 0; f < WepPage::kFieldCount; ++f) EXPECT_EQ(page.field_text(f), "") << f;
}

TEST_F(WepPageTest, KeysOfTheWrongLengthOrWithOtherThanHexDigitsAreRefusedWithTheirMessages) {
  struct Case {
    int format;
    const char* key;
    bool accepted;
    std::string message;
  };
  // In mode 1 a hex key must have 10 digits and a text key 5 characters, so 9 and 4 are refused
  // while 10 and 5 are accepted.
  const std::vector<Case> cases = {
      {WepPage::kHex, "123456789", false, text(16435)},
      {WepPage::kHex, "0102030405", true, ""},
      {WepPage::kText, "abcd", false, text(16435)},
      {WepPage::kText, "abcde", true, ""},
  };
  for (const auto& c : cases) {
    messages_.clear();
    WepPage page(context());
    page.set_mode(1);
    page.set_key_format(c.format);
    // Typed into a page fresh from the registry: the first Apply judges it.
    ASSERT_TRUE(page.set_field_text(0, c.key));
    EXPECT_EQ(page.validate(), c.accepted) << c.key;
    // A refused key stays in its field so that it can be corrected.
    EXPECT_EQ(page.field_text(0), c.key) << "the key stays for the user to mend";
    if (!c.accepted) {
      ASSERT_EQ(messages_.shown().size(), 1u) << c.key;
      // The expected message gives the key's actual length, then the key itself, then the width
      // required for the chosen format, 10 or 5.
      const std::string width = c.format == WepPage::kHex ? "10" : "5";
      EXPECT_EQ(messages_.texts()[0], "The key you typed is " + std::to_string(std::strlen(c.key)) +
                                          " characters long." + text(16439) + c.key +
                                          "\nA key typed as text must be exactly " + width + " characters long.");
    }
  }
}

TEST_F(WepPageTest, HexFieldsRefuseOtherCharactersAndTenCharactersWithTwoStrangersGetTheDigitMessage) {
  WepPage page(context());
  page.set_mode(1);
  int beeps = 0;
  int refused_field = -1;
  // kRefused marks a keystroke that was turned away, and kValidationFailed carries the field that
  // a save rejected.
  page.add_listener([&](const PageEvent& e) {
    beeps += e.kind == PageEvent::Kind::kRefused;
    if (e.kind == PageEvent::Kind::kValidationFailed) refused_field = e.field;
  });
  // A typed key with characters that are not hex is refused as a whole: the field stays empty and
  // one refusal is signalled.
  EXPECT_FALSE(page.set_field_text(0, "01020304zz"));
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(page.field_text(0), "") << "a typed stranger never gets in";
  // A paste goes in whole; saving judges it.
  page.paste(1, "01020304zz");
  messages_.clear();
  EXPECT_FALSE(page.validate());
  EXPECT_EQ(refused_field, 1);
  ASSERT_EQ(messages_.texts().size(), 1u);
  EXPECT_EQ(messages_.texts()[0], text(16437) + text(16439) + "01020304zz" + text(16438));
}

TEST_F(WepPageTest, ScrambledValuesReadBackAndThePhraseValueIsEmptyExactlyWithoutAPhrase) {
  WepStore store(helpers_);
  const auto k = keying();
  WepSettings typed;
  typed.mode = 1;
  typed.default_key = 2;
  typed.keys = {"0102030405", "", "A1A2A3A4A5", ""};
  // write uses the adapter keying to scramble the values; with no phrase EsarHpsSap stays empty,
  // and ProfileID is 128 characters.
  ASSERT_TRUE(store.write("P", typed, &k));
  EXPECT_EQ(read_text("P", "EsarHpsSap"), "");
  EXPECT_EQ(read_text("P", "ProfileID").size(), 128u);
  EXPECT_EQ(read_text("P", "DefaultKeys").find("0102030405"), std::string::npos) << "never in the clear";
  WepSettings back;
  store.load("P", back, &k);
  EXPECT_EQ(back, typed);

  WepSettings phrase;
  phrase.mode = 2;
  phrase.pass_phrase = "open sesame";
  generate_keys(phrase);
  ASSERT_TRUE(store.write("Q", phrase, &k));
  // With a phrase, EsarHpsSap holds a value, and that value does not contain the phrase in plain
  // text.
  EXPECT_NE(read_text("Q", "EsarHpsSap"), "");
  EXPECT_EQ(read_text("Q", "EsarHpsSap").find("sesame"), std::string::npos);
  WepSettings back2;
  store.load("Q", back2, &k);
  EXPECT_EQ(back2, phrase);
  // What the driver makes of the same values: the same keys.
  const auto derived = core::derive_wep_keys({read_text("Q", "EsarHpsSap"), read_text("Q", "DefaultKeys"), 13, k});
  EXPECT_EQ(hex_text(std::span(derived.keys[0]).first(13)), phrase.keys[0]);
  const auto typed_keys = core::derive_wep_keys({"", read_text("P", "DefaultKeys"), 5, k});
  EXPECT_EQ(hex_text(std::span(typed_keys.keys[2]).first(5)), "A1A2A3A4A5");
}

TEST_F(WepPageTest, EveryPassPhraseThePageTakesSurvivesASaveAndALoad) {
  const auto k = keying();
  WepStore store(helpers_);
  for (const int mode : {1, 2}) {
    for (std::size_t length = 1; length <= kMaxPassPhrase; ++length) {
      WepSettings saved;
      saved.mode = mode;
      // Characters run from '!' up to 89 places beyond it and vary with both position and length,
      // so each phrase is different.
      for (std::size_t i = 0; i < length; ++i) saved.pass_phrase += static_cast<char>('!' + (i * 7 + length) % 90);
      generate_keys(saved);
      ASSERT_TRUE(store.write("P", saved, &k));
      WepSettings back;
      store.load("P", back, &k);
      ASSERT_EQ(back, saved) << "mode " << mode << ", " << length << " characters";
    }
  }
}

// Stored material the page must not take as keys: each loads no keys, says
// so, and keeps WEP on with its default key as the key holds them.
TEST_F(WepPageTest, StoredKeysThatFailTheirCheckLoadAsNoneWithAMessage) {
  const auto k = keying();
  core::KeyBlobKeying other_card = k;
  // One changed serial character gives the keying of another card, so blobs made with it must not
  // open under this card's keying.
  other_card.serial[11] = '7';
  const std::string long_phrase(kMaxPassPhrase, 'q');
  const auto blob = [](std::string_view material, const core::KeyBlobKeying& keying) {
    return core::encipher_key_blob(std::span(reinterpret_cast<const std::uint8_t*>(material.data()), material.size()),
                                   core::KeyBlobKind::adapter, keying);
  };
  const std::vector<std::uint8_t> key_bytes(20, 0x42);
  struct Case {
    const char* what;
    std::string phrase;  // EsarHpsSap
    std::string keys;    // DefaultKeys
  };
  // Each row is stored text that must not become keys: blobs made for another card, the blob of a
  // maximum-length phrase cut to 259 characters, and key text that is not all hex digits.
  const std::vector<Case> cases = {
      {"a pass phrase saved on another card", blob("open sesame", other_card), ""},
      {"keys saved on another card", "", core::encipher_key_blob(key_bytes, core::KeyBlobKind::adapter, other_card)},
      {"a pass phrase blob cut short", blob(long_phrase, k).substr(0, 259), ""},
      {"key text that is no hexadecimal", "", "hello worl"},
      {"key text with strangers among the digits", "", "01020304zz"},
  };
  for (const auto& c : cases) {
    // Stored WepReq 2 and DefaultKeyId 3 are expected to show as mode 1 and default key 2, one
    // lower each.
    helpers_.write_number(HKLM, parameters_, "WepReq", 2);
    helpers_.write_number(HKLM, parameters_, "DefaultKeyId", 3);
    helpers_.write_text(HKLM, parameters_, "EsarHpsSap", c.phrase);
    helpers_.write_text(HKLM, parameters_, "DefaultKeys", c.keys);
    messages_.clear();
    WepPage page(context());
    EXPECT_EQ(page.mode(), 1) << c.what;
    EXPECT_EQ(page.default_key(), 2) << c.what;
    EXPECT_EQ(page.settings().keys, (std::array<std::string, 4>{})) << c.what;
    EXPECT_EQ(page.settings().pass_phrase, "") << c.what;
    ASSERT_EQ(messages_.shown().size(), 1u) << c.what;
    EXPECT_EQ(messages_.shown()[0].icon, platform::MessageIcon::kWarning) << c.what;
    bool told = false;
    page.add_listener([&](const PageEvent& e) { told = told || e.kind == PageEvent::Kind::kStoredKeysRefused; });
    // Loading the same values again also signals kStoredKeysRefused to listeners.
    page.load(parameters_);
    EXPECT_TRUE(told) << c.what;
  }
}

TEST_F(WepPageTest, PlainHexadecimalKeyTextStillLoads) {
  helpers_.write_number(HKLM, parameters_, "WepReq", 2);
  // Twenty plain hex digits load as two 10-digit keys in slots 0 and 1, upper-cased, and show no
  // message.
  helpers_.write_text(HKLM, parameters_, "DefaultKeys", "0102030405a1a2a3a4a5");
  WepPage page(context());
  EXPECT_EQ(page.settings().keys, (std::array<std::string, 4>{"0102030405", "A1A2A3A4A5", "", ""}));
  EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(WepPageTest, AProfileWithoutWepValuesKeepsThePagesWepSettings) {
  const auto k = keying();
  // The parameters key gets WEP values first, so the page opens in mode 1.
  WepStore(helpers_).write(parameters_, WepSettings{1, 2, "", {"0102030405", "", "1112131415", ""}}, &k);
  const std::string bare = ProfileStore::profile_key("Bare");
  helpers_.write_text(HKLM, bare, "SSID", "elsewhere");
  WepPage page(context());
  const WepSettings before = page.settings();
  ASSERT_EQ(before.mode, 1);
  // Loading a profile that holds only an SSID leaves every WEP setting as it was and shows no
  // message.
  page.load(bare);
  EXPECT_EQ(page.settings(), before);
  EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(WepPageTest, TheWepSequenceRequestByRequest) {
  WepPage page(context());
  page.set_mode(1);
  page.set_field_text(0, "0102030405");
  page.set_field_text(2, "1112131415");
  // Slots 0 and 2 hold keys, and slot 2 is the default.
  page.set_default_key(2);
  device_.sent.clear();
  const auto before = loop_.now();
  ASSERT_TRUE(page.apply());
  // apply waits 3000 ms on the loop clock.
  EXPECT_EQ(loop_.now() - before, std::chrono::milliseconds(3000));
  // Mode 1 goes out as 2 and default slot 2 as 3; each non-empty key is sent as a one-based slot
  // number (1, then 3) and then its bytes in a 16-byte area of length 5, empty slots send nothing,
  // and the reset repeats the 2.
  const std::vector<SentRequest> expected = {
      {OID_PRIV_SET_WEP, {2}},
      {OID_PRIV_SET_MIB, mib_byte_record(0x01050102, 3)},
      {OID_PRIV_SET_MIB, mib_byte_record(0x01030101, 1)},
      {OID_PRIV_SET_MIB, mib_data_record(0x01030102, std::vector<std::uint8_t>{1, 2, 3, 4, 5}, 16, 5)},
      {OID_PRIV_SET_MIB, mib_byte_record(0x01030101, 3)},
      {OID_PRIV_SET_MIB, mib_data_record(0x01030102, std::vector<std::uint8_t>{0x11, 0x12, 0x13, 0x14, 0x15}, 16, 5)},
      {OID_PRIV_SET_MIB, mib_byte_record(0x01050101, 2)},
      {OID_PRIV_RESET, {2, 0, 0, 0}},
  };
  EXPECT_EQ(device_.sent, expected);
  EXPECT_EQ(read_number(parameters_, "WepReq"), 2);
  EXPECT_EQ(read_number(parameters_, "DefaultKeyId"), 3);
  // The values go to the parameters key; with no current profile named, the Default profile gets
  // no WepReq, so read_number answers -1.
  EXPECT_EQ(read_number(ProfileStore::profile_key("Default"), "WepReq"), -1) << "no profile named yet";
}

TEST_F(WepPageTest, StepsAfterTheModeAreAllSentAndTheLastFailureIsReported) {
  // Entry "0" of the profile list names Home, which makes Home the profile that apply also saves
  // into.
  helpers_.write_text(HKLM, kProfilesKey, "0", "Home");
  WepPage page(context());
  page.set_mode(1);
  page.set_field_text(0, "0102030405");
  device_.failing_numbers = {3, 5, 7};  // a key value (ignored), privacy, reset
  device_.sent.clear();
  int step = 0;
  page.add_listener([&](const PageEvent& e) {
    if (e.kind == PageEvent::Kind::kApplyFailed) step = e.step;
  });
  const auto before = loop_.now();
  EXPECT_FALSE(page.apply());
  // Once the mode request has gone through, every later request is still sent, six in all, and the
  // step reported is 23, the step of the last failure.
  EXPECT_EQ(step, 23);
  EXPECT_EQ(device_.sent.size(), 6u);
  EXPECT_EQ(loop_.now() - before, std::chrono::milliseconds(3000)) << "the wait follows a failure too";
  EXPECT_EQ(read_number(ProfileStore::profile_key("Home"), "WepReq"), 2) << "saved into the current profile";

  device_.failing_numbers.clear();
  // A failure of the mode request itself reports step 20 and ends the sequence at once.
  device_.failing_codes = {OID_PRIV_SET_WEP};
  device_.sent.clear();
  page.set_default_key(1);
  page.apply();
  EXPECT_EQ(step, 20);
  EXPECT_EQ(device_.sent.size(), 1u) << "nothing after the mode";
}

TEST_F(WepPageTest, FieldsAreMaskedUntilTypedInto) {
  // The key is written without keying, and since the device answers nothing, the page also reads
  // it without keying.
  WepStore(helpers_).write(parameters_, WepSettings{1, 0, "", {"0102030405", "", "", ""}}, nullptr);
  device_.answers.clear();  // no keying: the anonymous blob
  WepPage page(context());
  // A stored key shows as one asterisk per character, ten here, and not as its digits.
  EXPECT_EQ(page.field_text(0), "**********");
  EXPECT_TRUE(page.masked(0));
  // Starting to type into a masked field empties it.
  page.begin_typing(0);
  EXPECT_EQ(page.field_text(0), "");
  EXPECT_FALSE(page.changed() && page.masked(0));
}

}  // namespace
}  // namespace applet::testing
