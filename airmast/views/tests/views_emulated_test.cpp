// The windows against emulated devices, on the virtual clock: what a user
// does through the widgets reaches the device, and what the device says
// comes back into the widgets.

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "airmast/views/about_box.h"
#include "airmast/views/filter_entry_view.h"
#include "airmast/views/filter_page_view.h"
#include "airmast/views/firmware_page_view.h"
#include "airmast/views/general_page_view.h"
#include "airmast/views/gradient_bar.h"
#include "airmast/views/ip_addr_edit.h"
#include "airmast/views/ip_change_view.h"
#include "airmast/views/tests/views_rig.h"
#include "airmast/views/view_screenshots.h"
#include "platform/ui/tests/qt_test_app.h"
#include "sim/ap/device_record.h"
#include "sim/ap/firmware_file.h"

// Each test builds a ViewsRig with emulated access points, plays the user through the real
// widgets, and advances the virtual clock with r.run or r.loop.run_for. It then checks both the
// widgets and what the emulated device holds, read back through device_record. Every test loads a
// device's configuration before touching the pages, by a typed connect, r.connect or a
// double-clicked search row. r.run answers the login window with the rig's password whenever it
// shows, so the tests never type it themselves.
KORAL_QT_TEST_APP();

namespace airmast::views::testing {
namespace {

// setCurrentIndex alone does not emit activated, and the views listen to activated through
// on_choice, so the signal is raised by hand to make the change count as the user's pick.
void choose(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}

// Selecting everything before Delete makes the new text replace the old rather than append to it;
// the keys go through real key events, so the edit's change signals fire as for a user.
void retype(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// How much of a bar, from the left, is painted in something other than the
// plain surface, along its middle row.
int filled_width(GradientBar* bar) {
  // The bar is rendered off its widget, then scanned along the middle row from column 1, skipping
  // the outer column on each side. The scan stops at the first pixel in the Button surface colour
  // or in 255,0,255. For example, with columns 1 to 30 painted and column 31 plain, the loop ends
  // at x = 31 and returns 30; an empty bar returns 0.
  const QImage image = bar->grab().toImage();
  const QRgb surface = bar->palette().color(QPalette::Button).rgb();
  int x = 1;
  while (x < image.width() - 1 && image.pixel(x, image.height() / 2) != surface &&
         QColor(image.pixel(x, image.height() / 2)) != QColor(255, 0, 255)) {
    ++x;
  }
  return x - 1;
}

// Where the pictures go: AIRMAST_VIEW_SHOTS names a folder to keep them in.
QString shots_folder(const ViewsRig& r) {
  // getenv gives null when the variable is unset, and the pictures then go to the rig's scratch
  // folder.
  const char* keep = std::getenv("AIRMAST_VIEW_SHOTS");
  return keep ? QString::fromLocal8Bit(keep) : QString::fromStdString((r.scratch / "shots").string());
}

ApConfigRecord device_record(const sim::ApDevice& device) {
  // A record that fails to parse is reported without stopping the test, and a default record is
  // returned, so the caller's field checks fail instead of reading an empty optional.
  const auto record = ApConfigRecord::parse(device.record());
  EXPECT_TRUE(record);
  return record.value_or(ApConfigRecord{});
}

TEST(ViewsOnEmulatedDevices, TheGeneralPageEditedAndAppliedIsWhatTheDeviceHoldsAfterItsRestart) {
  ViewsRig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  // Connecting shows the progress window with the address and its clip.
  r.dlg.command(DlgCommand::Connect);
  r.comm_port.address()->model().focus();
  QTest::keyClicks(r.comm_port.address(), QString::fromStdString(r.prefix + "2"));
  r.comm_port.connect_button()->click();
  // Half a second in, the connect is still under way, so the progress window must be up and its
  // clip animating.
  r.loop.run_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(r.progress.isVisible());
  EXPECT_EQ(r.progress.windowTitle(), "Connecting Access Point...");
  EXPECT_EQ(r.progress.message()->text().toStdString(), r.prefix + "2 Connecting...\nPlease wait a minute.");
  EXPECT_EQ(r.progress.title_line()->text(), "Connecting Access Point...");
  EXPECT_TRUE(r.progress_model.animating());
  // Six seconds cover the login, which r.run answers, and the configuration download.
  r.run(6);
  ASSERT_TRUE(r.dlg.config_loaded()) << ::testing::PrintToString(r.boxes.texts());
  EXPECT_FALSE(r.progress.isVisible());

  GeneralPageView& general = r.stack.general();
  EXPECT_EQ(general.ssid()->text(), "lobby");
  EXPECT_TRUE(general.ssid()->isEnabled());
  retype(general.ssid(), "yard");
  // Index 10 is the eleventh entry: the list shows "11" there, and the device is expected to hold
  // channel 11.
  choose(general.channel(), 10);
  general.ip_address()->model().focus();
  QTest::keyClicks(general.ip_address(), QString::fromStdString(r.prefix + "40"));
  QPushButton* apply = general.apply_button();
  ASSERT_TRUE(apply->isEnabled());
  apply->click();
  // One second is enough for the record to be sent, the success box to show and the device to
  // restart once.
  r.run(1);
  EXPECT_TRUE(r.shown("Succeed Apply Changes"));
  EXPECT_EQ(device.restarts(), 1);
  // Meanwhile the pages are emptied, and the progress window says what it waits for.
  EXPECT_EQ(general.ssid()->text(), "");
  EXPECT_FALSE(general.ssid()->isEnabled());

  // Fifteen seconds cover the restart and the reconnect at the new address, after which the
  // configuration is loaded again.
  r.run(15);
  ASSERT_TRUE(r.dlg.config_loaded());
  const ApConfigRecord held = device_record(device);
  EXPECT_EQ(held.ssid.text, "yard");
  EXPECT_EQ(held.default_channel, 11u);
  EXPECT_EQ(ip_bytes_to_text(held.ip_address), r.prefix + "40");
  // The page shows what the device reported back at its new address.
  EXPECT_EQ(general.ssid()->text(), "yard");
  EXPECT_EQ(general.channel()->currentText(), "11");
  // The address is compared as bytes with what the device stored, not as text.
  EXPECT_EQ(general.ip_address()->read(false).bytes, held.ip_address);
}

TEST(ViewsOnEmulatedDevices, ASearchListsTheDevicesAndADoubleClickedRowConnects) {
  ViewsRig r;
  r.add(r.prefix + "2");
  r.add(r.prefix + "3", "yard");
  ASSERT_TRUE(r.dlg.command(DlgCommand::Search));
  r.run(1);
  EXPECT_EQ(r.progress.windowTitle(), "Searching Access Point...");
  // The search window only lists the devices once the search is over, twelve seconds in all.
  r.run(11);
  ASSERT_TRUE(r.local_conn.isVisible()) << ::testing::PrintToString(r.boxes.texts());
  QTreeWidget* list = r.local_conn.list();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  QTreeWidgetItem* yard = nullptr;
  // The row order is not assumed, so the device's row is found by the address in column 0.
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(0).toStdString() == r.prefix + "3") yard = list->topLevelItem(i);
  }
  ASSERT_NE(yard, nullptr);
  EXPECT_EQ(yard->text(1), "yard");
  // The signal is raised directly, as a user's double-click would; the dialog closes at once and
  // the connect starts.
  Q_EMIT list->itemDoubleClicked(yard, 0);
  EXPECT_FALSE(r.local_conn.isVisible());
  r.run(6);
  ASSERT_TRUE(r.dlg.config_loaded());
  EXPECT_EQ(r.stack.general().ssid()->text(), "yard");
}

TEST(ViewsOnEmulatedDevices, ThePasswordChangedInItsDialogIsTheDevicesNewPassword) {
  ViewsRig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  ASSERT_TRUE(r.dlg.command(DlgCommand::ChangePassword));
  ASSERT_TRUE(r.chg_passwd.isVisible());
  // The old password is the one r.run types at login; the retype differs from the new one only in
  // the case of one letter, which must still be refused.
  QTest::keyClicks(r.chg_passwd.field(0), "password1");
  QTest::keyClicks(r.chg_passwd.field(1), "new-secret");
  QTest::keyClicks(r.chg_passwd.field(2), "new-Secret");
  r.chg_passwd.change_button()->click();
  // A mismatch shows exactly one message box and leaves the dialog open for another try.
  EXPECT_EQ(r.boxes.texts(), std::vector<std::string>{"NEW PASSWORD and RETYPE are not same"});
  ASSERT_TRUE(r.chg_passwd.isVisible());
  retype(r.chg_passwd.field(2), "new-secret");
  r.chg_passwd.change_button()->click();
  EXPECT_FALSE(r.chg_passwd.isVisible());
  r.loop.run_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(r.shown("Succeed Change Password"));
  EXPECT_EQ(device.password(), "new-secret");
}

TEST(ViewsOnEmulatedDevices, AFilterListEditedThroughItsDialogsReachesTheDevice) {
  ViewsRig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  r.stack.show_tab(2);
  FilterPageView& page = r.stack.filters();
  const auto& allowed = page.group(kAllowedAddresses);
  EXPECT_FALSE(allowed.add->isEnabled());
  // The group's add button stays disabled until its enable box is ticked.
  allowed.enabled->click();
  ASSERT_TRUE(allowed.add->isEnabled());

  // "Add" opens FilterAddr; the user types two addresses, lower case and
  // with a bad pair on the way.
  const auto add = [&](std::vector<QString> pairs) {
    // "Add" opens a modal dialog, so click blocks in the dialog's own event loop. The zero-delay
    // timer is queued first so that it runs inside that loop, finds the dialog as the active modal
    // widget, fills the six boxes and presses OK. Without it, the click would never return.
    QTimer::singleShot(0, [pairs] {
      auto* dialog = dynamic_cast<FilterEntryView*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      for (int i = 0; i < 6; ++i) QTest::keyClicks(dialog->box(i), pairs[static_cast<std::size_t>(i)]);
      dialog->ok_button()->click();
    });
    allowed.add->click();
  };
  add({"00", "0a", "ff", "1b", "2c", "3d"});
  add({"00", "0a", "ff", "1b", "2c", "4e"});
  ASSERT_EQ(allowed.list->count(), 2);
  // Entries are shown upper-cased, though typed in lower case.
  EXPECT_EQ(allowed.list->item(0)->text(), "00:0A:FF:1B:2C:3D");
  // The first goes over to the denied side, the second stays.
  allowed.list->setCurrentRow(0);
  // The denied group is enabled before the move, and the allowed list's first row is the one
  // selected to go over.
  r.stack.filters().group(kDeniedAddresses).enabled->click();
  page.move_button(kAllowedAddresses)->click();
  EXPECT_EQ(allowed.list->count(), 1);
  EXPECT_EQ(page.group(kDeniedAddresses).list->count(), 1);

  page.apply_button()->click();
  r.run(1);
  ASSERT_TRUE(r.shown("Succeed Apply Changes")) << ::testing::PrintToString(r.boxes.texts());
  const ApConfigRecord held = device_record(device);
  ASSERT_EQ(held.allowed.address_count, 1u);
  // After the move, only the second address is left on the allowed side and the first is on the
  // denied side, as the device stores them.
  EXPECT_EQ(mac_text(held.allowed.addresses[0]), "00:0A:FF:1B:2C:4E");
  ASSERT_EQ(held.denied.address_count, 1u);
  EXPECT_EQ(mac_text(held.denied.addresses[0]), "00:0A:FF:1B:2C:3D");
}

TEST(ViewsOnEmulatedDevices, AFirmwareUpgradeMovesBothBarsAndTheDeviceRestartsWithTheNewVersion) {
  ViewsRig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  r.stack.show_tab(5);
  FirmwarePageView* page = r.stack.firmware();
  ASSERT_NE(page, nullptr);
  // "Browse" puts the file chosen into the box; cancelling it changes nothing.
  page->source(FirmwareSource::LocalDisk)->click();
  ASSERT_TRUE(page->browse()->isVisibleTo(page));
  // The chooser hands out `next` once and then resets it, so the second browse below sees a
  // cancel, and the box keeps the first path.
  r.files.next = "/srv/firmware/rom.elf";
  page->browse()->click();
  EXPECT_EQ(page->file()->text(), "/srv/firmware/rom.elf");
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_EQ(r.files.requests[0].filter, "Firmware Files (*.elf)|*.elf|All Files (*.*)|*.*|");
  page->browse()->click();
  EXPECT_EQ(page->file()->text(), "/srv/firmware/rom.elf");
  page->source(FirmwareSource::Internet)->click();
  EXPECT_FALSE(page->browse()->isVisibleTo(page));
  const std::string url = "http://firmware.example/new.elf";
  QTest::keyClicks(page->file(), QString::fromStdString(url));
  page->start()->click();
  // One and a half seconds cover the password exchange, the device's ready answer and the first
  // tick. The download must have been asked for at the typed URL, with start disabled and stop
  // enabled.
  r.run(1.5);  // the password, the device's ready answer, the first tick
  ASSERT_EQ(r.http.url, url) << ::testing::PrintToString(r.boxes.texts());
  EXPECT_FALSE(page->start()->isEnabled());
  EXPECT_TRUE(page->stop()->isEnabled());

  // The download bar fills as the bytes arrive.
  const auto elf = sim::firmware_elf(0x0301, 20000);
  std::vector<int> download_fill;
  // Progress is reported in 4096-byte steps below the image's size, and the download bar's fill is
  // sampled after each step. The samples must never shrink, must grow overall and must start above
  // zero.
  for (std::uint64_t got = 4096; got < elf.size(); got += 4096) {
    r.http.progress({got, elf.size()});
    download_fill.push_back(filled_width(page->download_bar()));
  }
  EXPECT_EQ(page->file()->text(), QString("Downloading firmware from the internet.(%1 Bytes)").arg(elf.size()));
  EXPECT_TRUE(std::is_sorted(download_fill.begin(), download_fill.end()));
  EXPECT_GT(download_fill.back(), download_fill.front());
  EXPECT_GT(download_fill.front(), 0);

  // The block bar fills as the device acknowledges the blocks.
  struct Watch final : FirmwareObserver {
    void firmware_progress(const FirmwareProgress& p) override {
      if (p.state == FirmwareState::Sending && p.block % 10 == 0) fills.push_back(filled_width(bar));
      if (p.state == FirmwareState::Sending && p.block == 20) {
        EXPECT_TRUE(save_view_screenshots({{"page_firmware_upgrading", page}}, folder).isEmpty());
      }
    }
    void firmware_outcome(FirmwareOutcome o) override { outcomes.push_back(o); }
    GradientBar* bar = nullptr;
    QWidget* page = nullptr;
    QString folder;
    std::vector<int> fills;
    std::vector<FirmwareOutcome> outcomes;
  };
  // The view passes the page's progress on once it has redrawn.
  Watch watch;
  watch.bar = page->block_bar();
  watch.page = page;
  watch.folder = shots_folder(r);
  // The rig's FirmwareWatch forwards to this target only while it is set, so the samples start
  // with this step.
  r.firmware_watch.target = &watch;
  platform::DownloadResult done;
  done.ok = true;
  done.body = elf;
  done.effective_url = url;
  // Handing over the finished download starts the transfer of the blocks to the device.
  r.http.done(done);
  r.run(30);
  ASSERT_TRUE(r.shown("Firmware upgrade completed")) << ::testing::PrintToString(r.boxes.texts());
  // Exactly one outcome, Written, is reported, and the device counts one firmware write.
  EXPECT_EQ(watch.outcomes, std::vector<FirmwareOutcome>{FirmwareOutcome::Written});
  ASSERT_GE(watch.fills.size(), 3u);
  EXPECT_TRUE(std::is_sorted(watch.fills.begin(), watch.fills.end()));
  EXPECT_GT(watch.fills.back(), watch.fills.front());
  EXPECT_EQ(device.firmware_writes(), 1);

  // The restart wait stands in front with its own title while the device writes.
  r.run(2);
  EXPECT_TRUE(r.progress.isVisible());
  EXPECT_EQ(r.progress.windowTitle(), "Restarting Access Point...");
  // Seventy-five more seconds cover the device writing the image, restarting and being
  // reconnected, after which its identity reports the new version.
  r.run(75);
  EXPECT_TRUE(r.dlg.config_loaded());
  EXPECT_EQ(sim::read_identity(device.record()).firmware_version, 0x0301);
}

TEST(ViewsOnEmulatedDevices, TheCableLampBlinksRedOnceTheDeviceLosesItsCable) {
  ViewsRig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  ASSERT_TRUE(r.dlg.command(DlgCommand::ShowAlarms));
  EXPECT_TRUE(r.alarm.isVisible());
  const auto lamp_colour = [&](int which) {
    // A lamp's colour is taken from pixel (5,5) of its label's pixmap and compared with the same
    // pixel of each reference lamp image.
    return QColor(r.alarm.lamp_label(which)->pixmap().toImage().pixel(5, 5));
  };
  const QColor dark = QColor(lamp_pixmap(LampImage::Dark).toImage().pixel(5, 5));
  const QColor red = QColor(lamp_pixmap(LampImage::Alarm).toImage().pixel(5, 5));
  const QColor green = QColor(lamp_pixmap(LampImage::Normal).toImage().pixel(5, 5));

  device.set_alarm_bits(1);
  // Three seconds are enough for a keep-alive answer to carry the bit, so the alarm state, one
  // list entry and the cable status text all follow.
  r.run(3);  // a keep-alive answer carries the bit
  ASSERT_EQ(r.dlg.alarm_state(), 1);
  ASSERT_EQ(r.alarm.list()->topLevelItemCount(), 1);
  EXPECT_EQ(r.alarm.list()->topLevelItem(0)->text(1), "Ethernet cable alarm detected");
  EXPECT_FALSE(r.alarm.status(1)->text().isEmpty());
  EXPECT_TRUE(r.alarm.status(2)->text().isEmpty());
  std::vector<QColor> cable, wireless;
  // The lamps are sampled once a second for four seconds. The blink phase at the first sample is
  // not fixed, so dark_first picks which alternation to expect. The cable lamp alternates dark and
  // red, and the wireless lamp, with no alarm, alternates dark and green in the same phase.
  for (int second = 0; second < 4; ++second) {
    r.run(1);
    cable.push_back(lamp_colour(1));
    wireless.push_back(lamp_colour(2));
  }
  const bool dark_first = cable[0] == dark;
  EXPECT_EQ(cable, dark_first ? (std::vector<QColor>{dark, red, dark, red}) : (std::vector<QColor>{red, dark, red, dark}));
  EXPECT_EQ(wireless,
            dark_first ? (std::vector<QColor>{dark, green, dark, green}) : (std::vector<QColor>{green, dark, green, dark}));

  device.set_alarm_bits(0);
  r.run(3);
  // Clearing the bits adds a second entry rather than removing the first, and the cable status
  // text empties again.
  ASSERT_EQ(r.alarm.list()->topLevelItemCount(), 2);
  EXPECT_EQ(r.alarm.list()->topLevelItem(1)->text(1), "Ethernet cable alarm clear");
  EXPECT_TRUE(r.alarm.status(1)->text().isEmpty());
}

// Every page and dialog as a picture, with a device's values on the pages
// (AIRMAST_VIEW_SHOTS names a folder to keep them in).
TEST(ViewsOnEmulatedDevices, EveryPageAndDialogRendersToAPicture) {
  ViewsRig r;
  sim::ApDevice& device = r.add(r.prefix + "2");
  r.add(r.prefix + "3", "yard");
  device.set_alarm_bits(2);
  const QString folder = shots_folder(r);
  // The local connection dialog with the devices a search found.
  ASSERT_TRUE(r.dlg.command(DlgCommand::Search));
  // The search result window is pictured with both devices listed, then dismissed before the
  // connect.
  r.run(12);
  ASSERT_TRUE(r.local_conn.isVisible());
  EXPECT_TRUE(save_view_screenshots({{"local_conn", &r.local_conn}}, folder).isEmpty());
  r.local_conn.reject();
  r.connect(r.prefix + "2");
  ASSERT_TRUE(r.dlg.config_loaded());
  r.run(5);
  // These dialogs are built standalone over their own models, each filled with sample values, so
  // they can be pictured without being opened through the main window.
  FilterAddr addr(PageContext{r.boxes, r.caption()});
  addr.open("00:0A:FF:1B:2C:3D");
  FilterEntryView addr_view(addr);
  FilterRange range(PageContext{r.boxes, r.caption()});
  range.open("00:0A:FF:1B:2C:3D~00:0A:FF:1B:2C:FF");
  FilterEntryView range_view(range);
  LocalConnChoice choice{"lobby", "6", "255.255.255.0"};
  IpChange ip_change(r.net.host(1), choice);
  IpChangeView ip_change_view(ip_change, r.boxes, r.caption());
  AboutBox about("Airmast");
  r.dlg.comm_port().show();  // with the remembered addresses
  r.progress.show("Searching Access Point...", "Local Access Point Searching...\nPlease wait a minute.");
  // The clip is advanced twice so the picture shows it part-way rather than at its first frame.
  r.progress.clip()->advance();
  r.progress.clip()->advance();

  // A slave bridge's general page, with manual 64-bit keys and its link gauges.
  ApConfigRecord bridge = device_record(device);
  bridge.ap_type = 3;
  bridge.privacy_invoked = 1;
  bridge.porm = 2;
  bridge.wep_default_key = 2;
  for (auto& key : bridge.keys) key = LengthText::of("01:23:45:67:89");
  ConfigPageSet bridge_pages(PageContext{r.boxes, r.caption()}, r.own_address);
  PageStack bridge_stack(bridge_pages, PageStack::Ports{r.boxes, r.caption(), r.files, {}});
  const auto bytes = bridge.emit();
  bridge_stack.load_record(bytes);
  bridge_stack.show_gauges({46, 0, 92, false}, {40, 27, 154, true});

  auto shots = page_shots(r.stack);
  shots.push_back({"page_general_slave_bridge", bridge_stack.page(0)});
  shots.insert(shots.end(), {{"comm_port", &r.comm_port},
                             {"passwd", &r.passwd},
                             {"chg_passwd", &r.chg_passwd},
                             {"ip_change", &ip_change_view},
                             {"filter_addr", &addr_view},
                             {"filter_range", &range_view},
                             {"progress", &r.progress},
                             {"alarm", &r.alarm},
                             {"about", &about}});
  EXPECT_TRUE(save_view_screenshots(shots, folder).isEmpty());
  // A file that was not written loads as a null image of width 0, so these checks also fail for a
  // missing picture, not only for a small one.
  for (const auto& shot : shots) {
    const QImage image(folder + "/" + shot.name + ".png");
    EXPECT_GE(image.width(), shot.widget->width()) << shot.name.toStdString();
    EXPECT_GE(image.height(), shot.widget->height()) << shot.name.toStdString();
  }
}

}  // namespace
}  // namespace airmast::views::testing
