/*
 * Drives each settings page's window as a user would, by typing, clicking and choosing in its
 * controls, and checks both the page model beneath it and what reaches the registry and the
 * scripted driver. Each test builds a page model on the fixture's context, wraps it in its view,
 * and looks up controls by name from the view's control table. Registry values are seeded before
 * the model is built, because the model reads them when it is constructed. Driver answers are set
 * per request code before the page asks, and the requests it sends are read back in the order they
 * were sent.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

#include "client/applet/about_page.h"
#include "client/applet/config_page.h"
#include "client/applet/link_page.h"
#include "client/applet/pccard_page.h"
#include "client/applet/wep_page.h"
#include "client/applet_view/about_page_view.h"
#include "client/applet_view/config_page_view.h"
#include "client/applet_view/link_page_view.h"
#include "client/applet_view/pccard_page_view.h"
#include "client/applet_view/wep_page_view.h"
#include "client/applet/tests/applet_fixture.h"
#include "drivers/core/requests/oids.h"
#include "platform/ui/tests/qt_test_app.h"

KORAL_QT_TEST_APP();

namespace {

// The page models' own test context (registry, scripted driver, recorded
// message boxes, virtual clock), with the parameters key's values at hand.
class PageViews : public applet::testing::AppletTest {
 protected:
  // Writes under the adapter's parameters key in HKLM, where the page models read their settings
  // from.
  void set_text(const char* name, const char* text) {
    helpers_.write_text(applet::testing::HKLM, parameters_, name, text);
  }
  void set_number(const char* name, long value) {
    helpers_.write_number(applet::testing::HKLM, parameters_, name, value);
  }
  std::string text_value(const char* name) { return read_text(parameters_, name); }
  long number_value(const char* name) { return read_number(parameters_, name); }
  // Stores the value as four bytes in the host's byte order, as the answer to every request with
  // this code.
  void answer_u32(std::uint32_t code, std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    device_.answers[code] = bytes;
  }
  // Collects the payloads of every request sent with this code, oldest first, so back() is the
  // latest one.
  std::vector<std::vector<std::uint8_t>> requests(std::uint32_t code) const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& r : device_.sent) {
      if (r.code == code) out.push_back(r.bytes);
    }
    return out;
  }
};

// A choice made in a list box as the user makes it.
void choose(QComboBox* combo, int index) {
  // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice;
  // emitting it by hand makes the view react as it would to a click.
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}

std::string ssid_of(const std::vector<std::uint8_t>& mib_record) {
  // object, status, length, then 32 bytes of SSID.
  std::uint32_t length = 0;
  // For "Home" the length read here is 4, so the SSID is bytes 12 to 15.
  std::memcpy(&length, mib_record.data() + 8, 4);
  return std::string(mib_record.begin() + 12, mib_record.begin() + 12 + length);
}

// The model must be built after the values are written, since it reads them when it is
// constructed.
TEST_F(PageViews, ConfigurationPageShowsItsModelAndSendsEditsBack) {
  set_text("ProfileName", "Office");
  set_text("SSID", "Lab");
  set_number("DSChannel", 6);
  set_number("NetworkType", 0);
  set_number("TxRate", 8);
  set_number("PSMode", 2);
  applet::ConfigPage page(context());
  applet_view::ConfigPageView view(page, resources_);
  const auto& c = view.controls();
  auto* ssid = c.get<QLineEdit>("ssid");
  auto* channel = c.get<QSpinBox>("channel");
  auto* type = c.get<QComboBox>("network_type");
  auto* apply = c.get<QPushButton>("apply");
  ASSERT_TRUE(ssid && channel && type && apply);
  EXPECT_EQ(ssid->text(), QString("Lab"));
  EXPECT_EQ(c.get<QComboBox>("profile")->currentText(), QString("Office"));
  EXPECT_EQ(channel->value(), 6);
  EXPECT_TRUE(channel->isEnabled()) << "ad hoc uses the channel";
  EXPECT_EQ(c.get<QComboBox>("rate")->currentIndex(), 4);
  EXPECT_EQ(type->currentIndex(), 0);
  // The combo offers only the first two types here, so choosing index 1 later is the last one
  // offered.
  EXPECT_EQ(type->count(), 2) << "the third network type only in demo mode";
  EXPECT_TRUE(c.get<QCheckBox>("power_save")->isChecked());
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_FALSE(c.get<QPushButton>("undo")->isEnabled());

  // selectAll makes the typed text replace the old value instead of being added to it.
  ssid->selectAll();
  QTest::keyClicks(ssid, "Home");
  EXPECT_EQ(page.settings().ssid, "Home");
  channel->setValue(9);
  EXPECT_EQ(page.settings().channel, 9);
  choose(c.get<QComboBox>("rate"), 5);
  EXPECT_EQ(page.settings().rate_choice, 5);
  c.get<QCheckBox>("power_save")->click();
  EXPECT_EQ(page.settings().power_save_choice, 0);
  // Switching to the second type disables the channel box, as the message on the check below says.
  choose(type, 1);
  EXPECT_EQ(page.settings().network_type_choice, 1);
  EXPECT_FALSE(channel->isEnabled()) << "infrastructure takes the access point's channel";
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_TRUE(c.get<QPushButton>("undo")->isEnabled());

  // Apply writes the registry, sends the settings to the driver and then one reset, and clears the
  // changed state, which disables Apply again.
  apply->click();
  EXPECT_EQ(text_value("SSID"), "Home");
  EXPECT_EQ(number_value("DSChannel"), 9);
  // The SSID is checked on the last SET_MIB request, since the page may send more than one.
  const auto mibs = requests(OID_PRIV_SET_MIB);
  ASSERT_FALSE(mibs.empty());
  EXPECT_EQ(ssid_of(mibs.back()), "Home");
  EXPECT_EQ(requests(OID_PRIV_RESET).size(), 1u);
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(PageViews, ConfigurationPageUndoAndProfileNames) {
  applet::ConfigPage page(context());
  applet_view::ConfigPageView view(page, resources_);
  const auto& c = view.controls();
  auto* ssid = c.get<QLineEdit>("ssid");
  const QString before = ssid->text();
  ssid->selectAll();
  QTest::keyClicks(ssid, "Elsewhere");
  // Undo puts the loaded value back in the field and leaves the model unchanged.
  c.get<QPushButton>("undo")->click();
  EXPECT_EQ(ssid->text(), before);
  EXPECT_FALSE(page.changed());

  // A name typed that no profile has starts a new one, put first.
  auto* profile = c.get<QComboBox>("profile");
  // The profile combo is editable; its line edit takes the new name and Return confirms it.
  profile->lineEdit()->selectAll();
  QTest::keyClicks(profile->lineEdit(), "Travel");
  QTest::keyClick(profile->lineEdit(), Qt::Key_Return);
  ASSERT_FALSE(page.profile_names().empty());
  EXPECT_EQ(page.profile_names().front(), "Travel");
  EXPECT_EQ(profile->itemText(0), QString("Travel"));
  EXPECT_EQ(profile->currentIndex(), 0);
  EXPECT_EQ(page.settings().profile_name, "Travel");
}

TEST_F(PageViews, WepPageShowsItsModelAndSendsEditsBack) {
  applet::WepPage page(context());
  applet_view::WepPageView view(page, resources_);
  const auto& c = view.controls();
  auto* enable = c.get<QCheckBox>("wep_enable");
  auto* key_1 = c.get<QLineEdit>("key_1");
  auto* phrase = c.get<QLineEdit>("pass_phrase");
  ASSERT_TRUE(enable && key_1 && phrase);
  EXPECT_FALSE(enable->isChecked());
  EXPECT_FALSE(key_1->isEnabled());
  EXPECT_FALSE(c.get<QRadioButton>("key_length_64")->isChecked());

  // With no key length checked, the enable handler falls back to mode 1, the shorter keys, and the
  // page fills in default choices for length, entry and format.
  enable->click();
  EXPECT_EQ(page.mode(), 1);
  EXPECT_TRUE(c.get<QRadioButton>("key_length_64")->isChecked());
  EXPECT_TRUE(c.get<QRadioButton>("entry_keys")->isChecked());
  EXPECT_TRUE(c.get<QRadioButton>("format_hex")->isChecked());
  EXPECT_TRUE(key_1->isEnabled());

  // Ten characters fill a 64-bit hexadecimal key: five bytes at two digits each, which is the
  // field's maximum length.
  QTest::keyClicks(key_1, "0123456789");
  EXPECT_EQ(page.settings().keys[0], "0123456789");
  EXPECT_EQ(key_1->text(), QString("0123456789"));
  // Hexadecimal keys take no other character.
  QTest::keyClicks(key_1, "G");
  EXPECT_EQ(key_1->text(), QString("0123456789"));

  c.get<QRadioButton>("default_key_3")->click();
  EXPECT_EQ(page.default_key(), 2);
  // Mode 2 is the longer key; the page empties the keys because their old length no longer fits.
  c.get<QRadioButton>("key_length_128")->click();
  EXPECT_EQ(page.mode(), 2);
  EXPECT_EQ(key_1->text(), QString()) << "a new key length empties the keys";

  // A pass phrase makes the keys, shown and not typed.
  QTest::keyClicks(phrase, "secret");
  // Typing into the pass phrase switches the entry choice to the phrase without a click on its
  // radio button.
  EXPECT_EQ(page.entry_choice(), applet::WepPage::kByPassPhrase);
  EXPECT_TRUE(c.get<QRadioButton>("entry_phrase")->isChecked());
  // 26 characters is the 128-bit key's 13 bytes at two hexadecimal digits each.
  EXPECT_EQ(key_1->text().size(), 26);
  EXPECT_EQ(key_1->text(), QString::fromStdString(page.settings().keys[0]));
  EXPECT_TRUE(key_1->isReadOnly());
  EXPECT_FALSE(c.get<QRadioButton>("format_text")->isEnabled());

  c.get<QPushButton>("apply")->click();
  EXPECT_TRUE(messages_.shown().empty()) << messages_.texts().front();
  ASSERT_EQ(requests(OID_PRIV_SET_WEP).size(), 1u);
  // The first byte of the SET_WEP payload and the WepReq value are expected to agree.
  EXPECT_EQ(requests(OID_PRIV_SET_WEP)[0][0], 6) << "128-bit keys";
  EXPECT_EQ(number_value("WepReq"), 6);
}

TEST_F(PageViews, WepKeysStayMaskedUntilTypedIntoAndARefusedKeyGetsTheFocus) {
  applet::WepPage page(context());
  applet_view::WepPageView view(page, resources_);
  const auto& c = view.controls();
  c.get<QCheckBox>("wep_enable")->click();
  auto* key_2 = c.get<QLineEdit>("key_2");
  QTest::keyClicks(key_2, "ABCDEF0123");
  c.get<QPushButton>("apply")->click();
  ASSERT_TRUE(messages_.shown().empty());

  // Loading again masks every field: one '*' a character.
  applet::WepPage reloaded(context());
  // A second model and view over the same registry show what the page loads back after Apply.
  applet_view::WepPageView again(reloaded, resources_);
  auto* masked = again.controls().get<QLineEdit>("key_2");
  EXPECT_EQ(masked->text(), QString(10, u'*'));
  // The first key press takes the mask and the old text away.
  QTest::keyClicks(masked, "FEDCBA9876");
  EXPECT_EQ(masked->text(), QString("FEDCBA9876"));
  EXPECT_EQ(reloaded.settings().keys[1], "FEDCBA9876");
  // The page's first reading of its fields empties a short key instead of
  // refusing it; the next ones refuse it.
  again.controls().get<QPushButton>("apply")->click();
  // This Apply takes the field's first reading, so no message comes up even though the key has
  // been retyped.
  ASSERT_TRUE(messages_.shown().empty());
  masked->selectAll();
  QTest::keyClicks(masked, "123456789");
  EXPECT_EQ(masked->text(), QString("123456789"));
  // Nine digits are one short of a 64-bit key, and this second reading refuses the key instead of
  // emptying it.
  again.controls().get<QPushButton>("apply")->click();
  ASSERT_EQ(messages_.shown().size(), 1u);
  EXPECT_NE(messages_.texts()[0].find("123456789"), std::string::npos) << messages_.texts()[0];
  // The view moves the focus to the field the page refused.
  EXPECT_EQ(again.focusWidget(), masked);
}

TEST_F(PageViews, LinkStatusPageShowsTheLinkAndDrivesRadioAndRestart) {
  answer_u32(OID_PRIV_GET_RADIO, 1);
  device_.answers[OID_PRIV_GET_NETWORK_TYPE] = {1};
  device_.answers[OID_PRIV_CURRENT_BSSID] = {0x00, 0xA0, 0xF8, 0x12, 0x34, 0x5C};
  answer_u32(OID_PRIV_LINK_STATE, 1);
  device_.answers[OID_PRIV_LINK_QUALITY] = {10};
  device_.answers[OID_PRIV_SIGNAL_LEVEL] = {12};
  answer_u32(OID_PRIV_GET_TX_RATE, 4);
  // The channel shown comes from this MIB answer, not from a request code of its own.
  device_.mib_answers[0x04050101] = {6};
  // The statistics answer is a zeroed 176-byte block; only the four words written by put differ
  // from zero.
  std::vector<std::uint8_t> stats(176, 0);
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(stats.data() + at, &v, 4); };
  put(12, 100);
  put(16, 20);
  put(52, 300);
  put(56, 5);
  device_.answers[OID_PRIV_GET_STATISTICS] = stats;

  applet::LinkPage page(context());
  applet_view::LinkPageView view(page, resources_);
  // activate does one refresh at once, so the labels below are already filled in before any time
  // passes on the loop.
  page.activate();  // as the sheet does when it shows the page: a refresh, then one a second
  const auto& c = view.controls();
  auto text = [&](const char* name) { return c.get<QLabel>(name)->text().toStdString(); };
  EXPECT_EQ(text("link_state"), "Connected - 00:A0:F8:12:34:5C");
  // On the signal bar's scale of 15, 12 reads as 80%; quality 10 reads as 66% on the same scale,
  // with the fraction dropped.
  EXPECT_EQ(text("quality"), "Good (66%)");
  EXPECT_EQ(text("signal"), "Excellent (80%)");
  EXPECT_EQ(c.get<QProgressBar>("quality_bar")->value(), 10);
  EXPECT_EQ(c.get<QProgressBar>("signal_bar")->value(), 12);
  EXPECT_EQ(c.get<QProgressBar>("signal_bar")->maximum(), 15);
  EXPECT_EQ(text("rate"), "5.5 Mbit/s");
  EXPECT_EQ(text("channel"), "6");

  // The counters change between polls: 100 to 130 at offset 12 and 5 to 9 at offset 56.
  put(12, 130);
  put(56, 9);
  device_.answers[OID_PRIV_GET_STATISTICS] = stats;
  // One second on the virtual clock runs the page's next poll, which reads the new statistics.
  loop_.run_for(std::chrono::seconds(1));
  // The labels show the change since the previous poll: 130 minus 100 sent, 9 minus 5 received.
  EXPECT_EQ(text("sent"), "30");
  EXPECT_EQ(text("received"), "4");

  auto* radio = c.get<QPushButton>("radio");
  EXPECT_EQ(radio->text(), QString("Turn Radio Off"));
  // Turning the radio off sends 0 in a SET_RADIO request, stores EnableRadio as 0 and changes the
  // button's caption.
  radio->click();
  ASSERT_EQ(requests(OID_PRIV_SET_RADIO).size(), 1u);
  EXPECT_EQ(requests(OID_PRIV_SET_RADIO)[0][0], 0);
  EXPECT_EQ(radio->text(), QString("Turn Radio On"));
  EXPECT_EQ(number_value("EnableRadio"), 0);

  answer_u32(OID_PRIV_GET_RADIO, 1);
  auto* restart = c.get<QPushButton>("restart");
  ASSERT_TRUE(restart->isEnabled());
  // The first restart sends one reset and disables the button; the second click comes before the
  // page allows another and sends nothing.
  restart->click();
  restart->click();  // too soon: refused
  EXPECT_EQ(requests(OID_PRIV_RESET).size(), 1u);
  EXPECT_FALSE(restart->isEnabled());

}

TEST_F(PageViews, AboutPageShowsWhatTheDriverSays) {
  answer_u32(OID_GEN_VENDOR_DRIVER_VERSION, 0x00010203);
  answer_u32(OID_PRIV_FIRMWARE_VERSION, 0x04010203);
  device_.answers[OID_802_3_CURRENT_ADDRESS] = {0x00, 0xA0, 0xF8, 0x12, 0x34, 0x5C};
  applet::AboutPage page(context());
  applet_view::AboutPageView view(page, resources_);
  page.activate();
  const auto& c = view.controls();
  auto text = [&](const char* name) { return c.get<QLabel>(name)->text().toStdString(); };
  EXPECT_EQ(text("product"), "Quillon Wireless LAN");
  EXPECT_EQ(text("maker"), "Corvane Systems Corporation");
  EXPECT_EQ(text("applet_version"), page.applet_version());
  EXPECT_EQ(text("driver_version"), "1.02.03");
  EXPECT_EQ(text("firmware_version"), "1.02.03.04");
  EXPECT_EQ(text("mac_address"), "00.A0.F8.12.34.5C");
  // A value the driver has no answer for is shown as "Unknown" instead of being left empty.
  EXPECT_EQ(text("driver_date"), "Unknown") << "a value the driver does not give";
  EXPECT_FALSE(c.get<QLabel>("program_icon")->pixmap().isNull());
}

TEST_F(PageViews, PcCardPageShowsTheCardsResourcesAndWritesThem) {
  // The I/O base is stored as a hexadecimal number; the page shows it and the interrupt in
  // adjusted forms, "2C0" and "3", not as stored.
  helpers_.write_hex_number(applet::testing::HKLM, parameters_, "IoBaseAddress", 0x2F0);
  set_number("InterruptNumber", 2);
  applet::PcCardPage page(context());
  applet_view::PcCardPageView view(page, resources_);
  const auto& c = view.controls();
  auto* io = c.get<QLineEdit>("io_base");
  auto* irq = c.get<QLineEdit>("irq");
  EXPECT_EQ(io->text(), QString("2C0"));
  EXPECT_EQ(irq->text(), QString("3"));

  io->selectAll();
  // The field refuses the letter, so only "34" is left.
  QTest::keyClicks(io, "34G");  // the letter is not a hexadecimal digit: refused
  EXPECT_EQ(io->text(), QString("34"));
  irq->selectAll();
  QTest::keyClicks(irq, "11");
  c.get<QPushButton>("apply")->click();
  long io_base = 0;
  ASSERT_TRUE(helpers_.read_hex_number(applet::testing::HKLM, parameters_, "IoBaseAddress", io_base));
  // The typed 0x34 is raised to the lowest base the page accepts, and the field then shows what
  // was written.
  EXPECT_EQ(io_base, 0x200) << "below 0x200 becomes 0x200";
  EXPECT_EQ(number_value("InterruptNumber"), 11);
  EXPECT_EQ(io->text(), QString("200"));
}

}  // namespace
