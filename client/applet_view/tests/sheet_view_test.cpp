/*
 * Drives the whole settings sheet in a window: its pages as tabs, the starting tab, a window title
 * that follows the current tab, OK and Cancel, a page refusing OK, the About box, and a Control
 * Panel double-click run through the window presenter. Each test makes the sheet model from the
 * fixture's context and wraps it in a SheetView; the view's pages are reached by tab index and
 * their controls by name. The constructor seeds a profile name and SSID so that the title and the
 * saved fields have known values.
 */
#include "client/applet_view/sheet_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "client/applet/tests/applet_fixture.h"
#include "client/applet_view/about_dialog.h"
#include "client/applet_view/page_view.h"
#include "client/applet_view/qt_sheet_presenter.h"

namespace {

class SheetViewTest : public applet::testing::AppletTest {
 protected:
  SheetViewTest() {
    helpers_.write_text(applet::testing::HKLM, parameters_, "ProfileName", "Office");
    helpers_.write_text(applet::testing::HKLM, parameters_, "SSID", "Lab");
  }
  // Action and word together pick the tab the sheet starts on; the defaults start on the first
  // page.
  std::unique_ptr<applet::ConfigSheet> sheet(int action = 0, const char* word = "") {
    auto made = applet::ConfigSheet::create(context(), action, word);
    EXPECT_NE(made, nullptr);
    return made;
  }
  // Looks up a line edit by name on the page at this tab index.
  static QLineEdit* edit(applet_view::SheetView& view, int page, const char* name) {
    return view.page(page)->controls().get<QLineEdit>(name);
  }
  static void type_over(QLineEdit* field, const char* text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  }
};

TEST_F(SheetViewTest, PagesAreTabsInTheSheetsOrderStartingWhereAsked) {
  // This action and word open the sheet on the third tab, Link Status.
  auto model = sheet(3, "status");
  applet_view::SheetView view(*model, resources_);
  ASSERT_EQ(view.tabs().count(), 5);
  const char* captions[] = {"Configuration", "Encryption", "Link Status", "About", "PC Card"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view.tabs().tabText(i), QString(captions[i])) << i;
  EXPECT_EQ(view.tabs().currentIndex(), 2);
  EXPECT_TRUE(model->link().active()) << "the page shown polls the driver";
  EXPECT_EQ(view.windowTitle(), QString("Quillon Wireless LAN Settings"));
  // While the configuration page is shown the title names the profile.
  view.tabs().setCurrentIndex(0);
  // Leaving the link page stops its polling, and the configuration page puts the profile name
  // before the title.
  EXPECT_FALSE(model->link().active());
  EXPECT_EQ(view.windowTitle(), QString("Office - Quillon Wireless LAN Settings"));
  view.tabs().setCurrentIndex(3);
  EXPECT_EQ(view.windowTitle(), QString("Quillon Wireless LAN Settings"));
}

// The portrait forms make a sheet for a screen taller than wide, the PC
// Card page (one form for both) included.
TEST_F(SheetViewTest, APortraitSheetIsTallerThanWide) {
  client::AdapterIdentity identity;
  identity.description = device_.description;
  identity.parameters_key = parameters_;
  // The context is replaced before sheet() is called, because the model takes its orientation from
  // the context when it is made.
  context_.emplace(applet::AppletContext{helpers_, device_, messages_, resources_, loop_, identity, true,
                                         applet::Orientation::kPortrait});
  auto model = sheet();
  applet_view::SheetView view(*model, resources_);
  ASSERT_EQ(view.tabs().count(), 5);
  view.adjustSize();
  EXPECT_GT(view.height(), view.width()) << view.width() << "x" << view.height();
}

TEST_F(SheetViewTest, OkWritesWhatThePagesHoldAndCancelWritesNothing) {
  {
    auto model = sheet();
    applet_view::SheetView view(*model, resources_);
    view.show();
    type_over(edit(view, 0, "ssid"), "Cancelled");
    // Cancel ends the model but writes nothing, so SSID keeps the "Lab" the fixture seeded.
    view.reject();
    EXPECT_EQ(view.result(), QDialog::Rejected);
    EXPECT_TRUE(model->ended());
    EXPECT_EQ(read_text(parameters_, "SSID"), "Lab");
  }
  {
    auto model = sheet();
    applet_view::SheetView view(*model, resources_);
    view.show();
    type_over(edit(view, 0, "ssid"), "Kept");
    // OK writes what each page holds and hides the window.
    view.accept();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(read_text(parameters_, "SSID"), "Kept");
  }
}

TEST_F(SheetViewTest, AKeyThePageRefusesKeepsTheSheetOpenOnThatPage) {
  auto model = sheet();
  applet_view::SheetView view(*model, resources_);
  view.show();
  view.page(1)->controls().get<QCheckBox>("wep_enable")->click();
  QTest::keyClicks(edit(view, 1, "key_1"), "0123456789");
  // The page's first reading of its fields empties a short key instead of
  // refusing it; the next ones refuse it.
  view.page(1)->controls().get<QPushButton>("apply")->click();
  // This Apply takes the page's first reading, so the valid key is kept and no message appears.
  ASSERT_TRUE(messages_.shown().empty());
  // Five characters are short of a 64-bit key, which the next reading refuses.
  QTest::keyClicks(edit(view, 1, "key_3"), "12345");
  view.tabs().setCurrentIndex(0);
  // OK runs from the first tab, yet the refusal brings the sheet back to the encryption page,
  // keeps it open and leaves the model running.
  view.accept();
  EXPECT_TRUE(view.isVisible());
  EXPECT_NE(view.result(), QDialog::Accepted);
  EXPECT_FALSE(model->ended());
  EXPECT_EQ(view.tabs().currentIndex(), 1);
  ASSERT_EQ(messages_.shown().size(), 1u);
  EXPECT_NE(messages_.texts()[0].find("12345"), std::string::npos);
}

TEST_F(SheetViewTest, AboutBoxShowsTheSheetsLines) {
  auto model = sheet();
  applet_view::SheetView view(*model, resources_);
  QString title;
  QStringList lines;
  // show_about blocks while the box is modal, so this zero-delay timer runs inside the box's own
  // loop, reads the box, and clicks OK to end it.
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<applet_view::AboutDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    for (int i = 1; i <= 4; ++i) lines << box->findChild<QLabel*>(QString("line_%1").arg(i))->text();
    box->findChild<QPushButton*>("ok")->click();
  });
  view.show_about();
  EXPECT_EQ(title, QString("About Quillon Wireless Settings"));
  QStringList want;
  for (const auto& line : applet::ConfigSheet::about_box().lines) want << QString::fromStdString(line);
  EXPECT_EQ(lines, want);
}

// The double-click of the Control Panel, through the applet's entry, with
// the window front end: the sheet opens on the adapter found and OK ends it.
TEST_F(SheetViewTest, DoubleClickRunsTheSheetInAWindow) {
  // The presenter is the window front end the applet runs its sheets through; on_shown runs once
  // the sheet is on screen.
  auto presenter = applet_view::QtSheetPresenter::create("applet_view_test", resources_);
  ASSERT_NE(presenter, nullptr);
  QString shown_title;
  int tabs = 0;
  presenter->on_shown([&](applet_view::SheetView& view) {
    shown_title = view.windowTitle();
    tabs = view.tabs().count();
    // An edit here would make OK wait the real 3 s the adapter gets to settle;
    // the edits themselves are checked on the sheet above.
    view.accept();
  });
  // The tray control's command runner always reports success, and its autostart path lies in the
  // scratch directory.
  applet::TrayControl tray(helpers_, [](const std::vector<std::string>&) { return true; }, "koralsta",
                           scratch_.path() / "autostart");
  applet::Applet applet({helpers_, device_, *presenter, tray, resources_});
  // A double-click makes the applet find the adapter and run one sheet through the presenter;
  // accepting at once ends it, and the entry returns 0.
  EXPECT_EQ(applet.cpl_applet(applet::CPL_DBLCLK, 0, 0), 0);
  EXPECT_EQ(applet.sheets_run(), 1);
  EXPECT_EQ(tabs, 5);
  EXPECT_EQ(shown_title, QString("Office - Quillon Wireless LAN Settings"));
}

}  // namespace
