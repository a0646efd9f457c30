// The skinned main window as the program puts it together, against emulated
// devices on the virtual clock: the skin under its hotspots, every hotspot
// reaching the model, the window painting through every wait, the alarm
// indicator's animation, and the pictures for the documentation.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadioButton>

#include <cstdlib>
#include <set>

#include "airmast/views/firmware_page_view.h"
#include "apps/airmast/skin_art.h"
#include "sim/ap/firmware_file.h"
#include "apps/airmast/tests/app_rig.h"
#include "platform/ui/screenshot.h"
#include "platform/ui/tests/qt_test_app.h"

// Tests the main window as AppRig builds it, on emulated devices and the virtual clock. Each test
// opens the program, runs the clock in steps and clicks hotspots at their centres. It then checks
// the model's state and what the window shows, comparing regions of the grabbed window with
// pictures drawn afresh by skin_art. The screenshot test walks one whole session and saves each
// view as a PNG: connecting, every page, a firmware download and upgrade, an alarm and a search.
KORAL_QT_TEST_APP();

namespace airmast::window::testing {
namespace {

// Cuts r out of the image with the same exclusive right and bottom edges that skin_art's sizes
// use, so part and art_for give images of equal size.
QImage part(const QImage& image, const Rect& r) {
  return image.copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QImage art_for(SkinImage image, int which, const Rect& r) {
  return skin_art(image, which, r.right - r.left, r.bottom - r.top);
}

// The window as the screen would show it, skin and pages together.
QImage on_screen(AppRig& r) { return r.app.window().grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

TEST(MainWindow, EachHotspotShowsItsOwnPictureWithTheCurrentTabSelected) {
  AppRig r;
  r.app.open();
  // A fifth of a second of clock and events lets the first paint happen before the window is
  // grabbed.
  r.run(0.2);
  const QImage screen = on_screen(r);
  ASSERT_EQ(screen.size(), QSize(720, 540));
  // At start the first tab is selected, the other tabs are normal, the alarm is idle and every
  // button is unhovered.
  for (int spot = 0; spot < kHotspotCount; ++spot) {
    SCOPED_TRACE(hotspot_label(spot));
    const Rect& where = kHotspotRects[static_cast<std::size_t>(spot)];
    const QImage expected = spot == kTab0            ? art_for(SkinImage::TabSelected, spot, where)
                            : is_tab(spot)           ? art_for(SkinImage::TabNormal, spot, where)
                            : spot == kAlarmIndicator ? art_for(SkinImage::AlarmIdle, 0, where)
                                                      : art_for(SkinImage::ButtonNormal, spot, where);
    EXPECT_EQ(part(screen, where), expected);
  }
}

TEST(MainWindow, EveryHotspotClickedReachesTheModel) {
  AppRig r;
  const std::string host = r.prefix + "2";
  r.add(host);
  r.app.open();
  r.run(0.2);
  AirmastDlg& dlg = r.app.dlg();
  ASSERT_TRUE(r.app.comm_port().isVisible()) << "no address to start with: the connect dialog";
  // The connect dialog is dismissed through the model so that the Search button can be reached.
  dlg.comm_port().cancel();

  r.click(kSearch);
  EXPECT_EQ(dlg.state(), SessionState::Searching);
  EXPECT_TRUE(r.app.progress().isVisible());
  // Fifteen virtual seconds give the search time to end and show the devices it found.
  r.run(15);
  ASSERT_TRUE(r.app.local_conn().isVisible());
  dlg.local_conn().cancel();

  r.connect(host);
  ASSERT_TRUE(dlg.config_loaded());
  // kTab0 comes last, so the window ends back on the first page. Each click must move both the
  // skin's tab and the page shown.
  for (int tab : {kTab1, kTab2, kTab3, kTab4, kTab5, kTab0}) {
    r.click(tab);
    EXPECT_EQ(dlg.skin().current_tab(), tab);
    EXPECT_EQ(r.app.pages().shown_tab(), tab);
  }

  r.click(kAbout);
  EXPECT_EQ(r.abouts, 1);
  r.click(kAlarmIndicator);
  EXPECT_TRUE(r.app.alarm().isVisible());
  r.app.alarm().reject();
  r.click(kChangePassword);
  EXPECT_TRUE(r.app.chg_passwd().isVisible());
  dlg.chg_passwd().cancel();

  // From here the test handles logins itself: Default Value and Reset each ask one question and
  // then show the login, which is cancelled.
  r.answer_logins = false;
  for (int spot : {kDefaultValue, kReset}) {
    SCOPED_TRACE(hotspot_label(spot));
    r.boxes.clear();
    r.click(spot);
    EXPECT_EQ(r.boxes.texts().size(), 1u) << "asked first";
    EXPECT_TRUE(r.app.passwd().isVisible());
    dlg.passwd().cancel();
  }

  r.click(kMinimise);
  EXPECT_TRUE(r.app.window().windowState() & Qt::WindowMinimized);

  // With No as the answer, Exit and Close each ask once and the session stays. After Disconnect
  // and with Yes, Close ends the session and hides the window.
  r.boxes.set_answer(platform::MessageResult::kNo);
  r.boxes.clear();
  r.click(kExit);
  r.click(kClose);
  EXPECT_EQ(r.boxes.texts().size(), 2u);
  EXPECT_FALSE(dlg.closed());

  r.boxes.set_answer(platform::MessageResult::kYes);
  r.click(kDisconnect);
  EXPECT_FALSE(dlg.session_open());
  r.click(kClose);
  EXPECT_TRUE(dlg.closed());
  EXPECT_FALSE(r.app.window().isVisible());
}

TEST(MainWindow, TheWindowManagersCloseAsksAsTheCloseButtonDoes) {
  AppRig r;
  r.app.open();
  r.run(0.2);
  r.app.dlg().comm_port().cancel();
  r.boxes.set_answer(platform::MessageResult::kNo);
  // close() returns whether the window accepted the close, so false shows the refusal went through
  // closeEvent.
  EXPECT_FALSE(r.app.window().close());
  EXPECT_TRUE(r.app.window().isVisible());
  EXPECT_FALSE(r.app.dlg().closed());
  r.boxes.set_answer(platform::MessageResult::kYes);
  EXPECT_TRUE(r.app.window().close());
  EXPECT_TRUE(r.app.dlg().closed());
  EXPECT_EQ(r.boxes.texts().size(), 2u);
}

TEST(MainWindow, PaintsAndRefusesClicksThroughEveryWait) {
  // Three ways into a busy wait: a connect still running after 1.5 seconds, a search after 2.5
  // seconds, and the wait for the device to restart after Reset.
  const struct {
    const char* flow;
    void (*into_wait)(AppRig&, const std::string& host);
  } waits[] = {
      {"connect",
       [](AppRig& r, const std::string& host) {
         r.app.comm_port().address()->model().focus();
         QTest::keyClicks(r.app.comm_port().address(), QString::fromStdString(host));
         r.app.comm_port().connect_button()->click();
         r.run(1.5);
       }},
      {"search",
       [](AppRig& r, const std::string&) {
         r.app.dlg().comm_port().cancel();
         r.click(kSearch);
         r.run(2.5);
       }},
      {"restart wait",
       [](AppRig& r, const std::string& host) {
         r.connect(host);
         r.click(kReset);
         r.run(30);
         ASSERT_EQ(r.app.dlg().state(), SessionState::RestartWaiting);
       }},
  };
  for (const auto& wait : waits) {
    SCOPED_TRACE(wait.flow);
    AppRig r;
    const std::string host = r.prefix + "2";
    r.add(host);
    r.app.open();
    r.run(0.2);
    wait.into_wait(r, host);
    // An ASSERT failing inside the lambda only returns from the lambda; this stops the whole test
    // there.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(r.app.dlg().busy());
    EXPECT_TRUE(r.app.progress().isVisible());

    // The whole skin is invalidated, so the grab shows a paint made during the wait rather than an
    // older image.
    r.app.window().invalidate(kWindowRect);
    const QImage screen = on_screen(r);
    const Rect& about = kHotspotRects[kAbout];
    EXPECT_EQ(part(screen, about), art_for(SkinImage::ButtonNormal, kAbout, about));
    // Clicks made during the wait must do nothing: no About box and no list of found devices
    // afterwards.
    r.click(kAbout);
    r.click(kSearch);
    // Lets any queued reaction to the clicks run before checking that none came.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.abouts, 0);
    EXPECT_FALSE(r.app.local_conn().isVisible());
  }
}

TEST(MainWindow, TheAlarmIndicatorBlinksRedOnceTheDeviceLosesItsCable) {
  AppRig r;
  const std::string host = r.prefix + "2";
  sim::ApDevice& device = r.add(host);
  r.app.open();
  r.run(0.2);
  r.connect(host);
  ASSERT_TRUE(r.app.dlg().config_loaded());
  // Over twelve steps of 0.2 seconds, collects which of the five frames of image the indicator
  // showed, compared with the canvas the model painted.
  const auto frames_seen = [&](SkinImage image) {
    std::set<int> seen;
    for (int step = 0; step < 12; ++step) {
      r.run(0.2);
      const QImage now = part(r.app.window().skin(), kAlarmRect);
      for (int frame = 0; frame < 5; ++frame) {
        if (now == art_for(image, frame, kAlarmRect)) seen.insert(frame);
      }
    }
    return seen;
  };
  EXPECT_EQ(frames_seen(SkinImage::AlarmQuiet).size(), 5u);
  // Setting alarm bit 1 on the device should make the model's alarm state 1 within 3 seconds, and
  // turn the lamp's frames from green to red.
  device.set_alarm_bits(1);
  r.run(3);
  ASSERT_EQ(r.app.dlg().alarm_state(), 1);
  EXPECT_EQ(frames_seen(SkinImage::AlarmRaised).size(), 5u);
}

// What the user sees: the main window with `dialog` in front, centred; a
// dialog wider than the window alone.
QImage with_dialog(AppRig& r, QWidget& dialog) {
  QImage screen = on_screen(r);
  const QImage front = platform::render_window(dialog);
  // A dialog larger than the window in either direction is returned on its own, so it is not cut
  // off.
  if (front.width() > screen.width() || front.height() > screen.height()) return front;
  QPainter p(&screen);
  p.drawImage((screen.width() - front.width()) / 2, (screen.height() - front.height()) / 2, front);
  // A 1-pixel dark blue frame marks the dialog's edge in the composite picture.
  p.setPen(QColor(16, 38, 74));
  p.drawRect((screen.width() - front.width()) / 2, (screen.height() - front.height()) / 2, front.width() - 1,
             front.height() - 1);
  return screen;
}

// The main window on each page and its dialogs as pictures; with
// AIRMAST_SCREENSHOTS=DIR they are kept there.
TEST(Screenshots, TheMainWindowOnEveryPageAndItsDialogs) {
  AppRig r;
  const char* keep = std::getenv("AIRMAST_SCREENSHOTS");
  // Without AIRMAST_SCREENSHOTS, the pictures go to the scratch folder and are only checked to
  // save.
  const QString folder = keep ? QString::fromLocal8Bit(keep) : QString::fromStdString((r.scratch / "shots").string());
  QDir().mkpath(folder);
  const auto save = [&](const char* name, const QImage& image) {
    const QString path = QDir(folder).filePath(QStringLiteral("airmast-%1.png").arg(QString::fromLatin1(name)));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  };
  const std::string host = r.prefix + "2";
  sim::ApDevice& device = r.add(host);
  // A second device, with the SSID yard, gives the search two devices to find.
  r.add(r.prefix + "3", "yard");
  r.app.open();
  r.run(0.2);
  r.app.comm_port().address()->model().focus();
  QTest::keyClicks(r.app.comm_port().address(), QString::fromStdString(host));
  save("connect", with_dialog(r, r.app.comm_port()));
  r.app.comm_port().connect_button()->click();
  r.run(1.5);
  save("connecting", with_dialog(r, r.app.progress()));
  r.run(5);
  ASSERT_TRUE(r.app.dlg().config_loaded());
  // Page names in tab order, used in the file names.
  static const char* const kPages[] = {"general", "radius-dhcp", "mac-filter", "stations", "options", "firmware"};
  for (int tab = 0; tab < kTabCount; ++tab) {
    r.click(tab);
    r.run(0.1);
    save((std::string("page-") + kPages[tab]).c_str(), on_screen(r));
  }

  // A firmware upgrade from the internet, part of its blocks sent.
  views::FirmwarePageView* page = r.app.pages().firmware();
  ASSERT_NE(page, nullptr);
  // Internet is chosen as the source, so the rig's scripted HTTP answers the download.
  page->source(FirmwareSource::Internet)->click();
  const std::string url = "http://firmware.example/wlr-3.1.elf";
  QTest::keyClicks(page->file(), QString::fromStdString(url));
  page->start()->click();
  r.run(1.5);
  ASSERT_EQ(r.http.url, url);
  platform::DownloadResult done;
  done.ok = true;
  done.body = sim::firmware_elf(0x0301, 1048576);
  done.effective_url = url;
  // Reports three fifths of the body received, so the picture shows the download part way.
  r.http.progress({done.body.size() * 3 / 5, done.body.size()});
  QCoreApplication::processEvents();
  save("firmware-download", on_screen(r));
  // The block bar a third of the way: what the window shows at that moment.
  struct Shot final : FirmwareObserver {
    void firmware_progress(const FirmwareProgress& p) override {
      if (p.state == FirmwareState::Sending && p.block * 3 >= p.block_count && screen.isNull()) screen = on_screen(*rig);
    }
    void firmware_outcome(FirmwareOutcome) override {}
    AppRig* rig = nullptr;
    QImage screen;
  } shot;
  shot.rig = &r;
  // The watcher is hooked in for the upgrade's first second only, so the grab is made from inside
  // the progress callback.
  r.firmware.target = &shot;
  r.http.done(done);
  r.run(1);
  r.firmware.target = nullptr;
  ASSERT_FALSE(shot.screen.isNull());
  save("firmware-upgrade", shot.screen);
  // Two virtual minutes for the upgrade to finish and the configuration to load again.
  r.run(120);
  ASSERT_TRUE(r.app.dlg().config_loaded());

  r.click(kTab0);
  device.set_alarm_bits(1);
  r.run(3);
  r.click(kAlarmIndicator);
  r.run(0.3);
  save("alarm", with_dialog(r, r.app.alarm()));
  r.app.alarm().reject();

  // Disconnect first, so that Search starts a fresh search; then 15 seconds for its list.
  r.click(kDisconnect);
  r.click(kSearch);
  r.run(15);
  ASSERT_TRUE(r.app.local_conn().isVisible());
  save("search", with_dialog(r, r.app.local_conn()));
}

}  // namespace
}  // namespace airmast::window::testing
