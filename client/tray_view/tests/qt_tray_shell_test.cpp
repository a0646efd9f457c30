// The tray's window face on the offscreen platform: the icon and tip the
// model shows, the menus drawn from its menu, the exit question, and the
// icon's clicks reaching the model.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "client/tray/tests/tray_fixture.h"
#include "client/tray_view/qt_tray_shell.h"
#include "platform/ui/tests/qt_test_app.h"

KORAL_QT_TEST_APP();

namespace tray::testing {
namespace {

class QtTrayShellTest : public TrayTest {
 protected:
  // The Qt shell becomes the fixture's shell port before any window is made, so the model's icon,
  // menu and question calls land in Qt.
  QtTrayShellTest() : qt_(resources_) { shell_port_ = &qt_; }
  TrayWindow& attached() {
    // Attaches the window with an end callback that counts, starts it and runs one tick, so the
    // first poll has added the icon before a test looks.
    auto& w = make_window();
    qt_.attach(w, [this] { ++ends_; });
    EXPECT_TRUE(w.start());
    tick();
    return w;
  }
  tray_view::QtTrayShell qt_;
  int ends_ = 0;
};

TEST_F(QtTrayShellTest, TheIconAndTipFollowTheModel) {
  auto& w = attached();
  EXPECT_TRUE(qt_.icon().isVisible());
  EXPECT_FALSE(qt_.icon().icon().isNull());
  EXPECT_EQ(qt_.icon().toolTip(), QString("Quillon Wireless LAN: excellent link (100%)"));
  // Only the device's answer changes. The next tick's poll must carry the new quality to the Qt
  // tooltip through modify_icon.
  device_.answers[OID_PRIV_LINK_QUALITY] = {10};
  tick();
  EXPECT_EQ(qt_.icon().toolTip(), QString("Quillon Wireless LAN: good link (66%)"));
  w.command(ID_EXIT);
  EXPECT_FALSE(qt_.icon().isVisible());
  EXPECT_EQ(ends_, 1);
}

TEST_F(QtTrayShellTest, TheMenuShowsTheModelsStatesAndTheChosenCommandReachesIt) {
  // With the service in control, the managed items (Configure and WEP) must come out disabled.
  service_in_control();
  auto& w = attached();
  const auto menu = qt_.build_menu(w.menu(), 1);
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    texts << a->text();
    const auto command = a->data().toUInt();
    if (command == ID_CONFIGURE || command == ID_WEP) {
      EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    if (command == ID_RADIO_ON) {
      EXPECT_TRUE(a->isChecked());
    }
  }
  // The window's own About item is appended after the model's items, so it is the last
  // non-separator action.
  EXPECT_EQ(texts.back(), QString("&About KORALSTA..."));

  // A right click: the menu shows after the click time; Radio Off is chosen.
  device_.answers[OID_PRIV_GET_RADIO] = u32(0);
  // The zero timer fires inside the menu's nested event loop. It picks Radio Off and presses
  // Return, so exec returns that action.
  QTimer::singleShot(0, [] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    for (QAction* a : popup->actions())
      if (a->data().toUInt() == ID_RADIO_OFF) popup->setActiveAction(a);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  // Context becomes a right down and up. The model pops up the menu after the click time, which is
  // inside tick().
  Q_EMIT qt_.icon().activated(QSystemTrayIcon::Context);
  tick();
  EXPECT_FALSE(w.radio_wanted());
  EXPECT_EQ(qt_.icon().toolTip(), QString("Quillon Wireless LAN: radio off"));
}

TEST_F(QtTrayShellTest, ADoubleClickOnTheIconOpensTheLinkStatusPage) {
  attached();
  Q_EMIT qt_.icon().activated(QSystemTrayIcon::Trigger);
  // The Trigger's pending single click gives way to the double click, so exactly one opening is
  // recorded.
  Q_EMIT qt_.icon().activated(QSystemTrayIcon::DoubleClick);
  tick();
  EXPECT_EQ(applet_.openings, (std::vector<RecordingApplet::Opening>{{3, "STATUS"}}));
}

TEST_F(QtTrayShellTest, TheExitQuestionsBoxSaysWhetherTheTrayStartsAgain) {
  for (const bool check : {false, true}) {
    // Queued before ask_exit, the timer fires inside the dialog's exec, sets the box and presses
    // OK.
    QTimer::singleShot(0, [check] {
      auto* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      dialog->findChild<QCheckBox*>("remove_from_startup")->setChecked(check);
      dialog->findChild<QPushButton*>("ok")->click();
    });
    const ExitAnswer answer = qt_.ask_exit();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.dont_start_again, check);
  }
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->findChild<QPushButton*>("cancel")->click(); });
  EXPECT_FALSE(qt_.ask_exit().ok);
}

}  // namespace
}  // namespace tray::testing
