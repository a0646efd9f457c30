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

#include "client/applet/about_page.h"
#include "client/applet/config_page.h"
#include "client/applet/link_page.h"
#include "client/applet/pccard_page.h"
#include "client/applet/wep_page.h"
#include "client/applet_view/about_dialog.h"
#include "client/applet_view/page_view.h"
#include "client/applet_view/tests/applet_fixture.h"

namespace {

class SheetViewTest : public applet_view_testing::AppletFixture {
 protected:
  SheetViewTest() {
    set_text("ProfileName", "Office");
    set_text("SSID", "Lab");
    config_ = std::make_unique<applet::ConfigPage>(context_);
    wep_ = std::make_unique<applet::WepPage>(context_);
    link_ = std::make_unique<applet::LinkPage>(context_);
    about_ = std::make_unique<applet::AboutPage>(context_);
    pccard_ = std::make_unique<applet::PcCardPage>(context_);
    parts_.pages = {config_.get(), wep_.get(), link_.get(), about_.get(), pccard_.get()};
    parts_.caption = "Quillon Wireless LAN Settings";
    parts_.configuration_title = [this] { return config_->sheet_title(); };
  }

  QLineEdit* edit(applet_view::SheetView& sheet, int page, const char* name) {
    return sheet.page(page)->controls().get<QLineEdit>(name);
  }

  std::unique_ptr<applet::ConfigPage> config_;
  std::unique_ptr<applet::WepPage> wep_;
  std::unique_ptr<applet::LinkPage> link_;
  std::unique_ptr<applet::AboutPage> about_;
  std::unique_ptr<applet::PcCardPage> pccard_;
  applet_view::SheetParts parts_;
};

TEST_F(SheetViewTest, PagesAreTabsInTheSheetsOrderStartingWhereAsked) {
  parts_.start_page = 2;
  applet_view::SheetView sheet(parts_, resources_);
  ASSERT_EQ(sheet.tabs().count(), 5);
  const char* captions[] = {"Configuration", "Encryption", "Link Status", "About", "PC Card"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sheet.tabs().tabText(i), QString(captions[i])) << i;
  EXPECT_EQ(sheet.tabs().currentIndex(), 2);
  EXPECT_EQ(sheet.windowTitle(), QString("Quillon Wireless LAN Settings"));
  // While the configuration page is shown the title names the profile.
  sheet.tabs().setCurrentIndex(0);
  EXPECT_EQ(sheet.windowTitle(), QString("Office - Quillon Wireless LAN Settings"));
  sheet.tabs().setCurrentIndex(3);
  EXPECT_EQ(sheet.windowTitle(), QString("Quillon Wireless LAN Settings"));
}

TEST_F(SheetViewTest, OkWritesWhatThePagesHoldAndCancelWritesNothing) {
  {
    applet_view::SheetView sheet(parts_, resources_);
    sheet.show();
    QLineEdit* ssid = edit(sheet, 0, "ssid");
    ssid->selectAll();
    QTest::keyClicks(ssid, "Cancelled");
    sheet.reject();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(text_value("SSID"), "Lab");
  }
  {
    applet_view::SheetView sheet(parts_, resources_);
    sheet.show();
    QLineEdit* ssid = edit(sheet, 0, "ssid");
    ssid->selectAll();
    QTest::keyClicks(ssid, "Kept");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(text_value("SSID"), "Kept");
  }
}

TEST_F(SheetViewTest, AKeyThePageRefusesKeepsTheSheetOpenOnThatPage) {
  applet_view::SheetView sheet(parts_, resources_);
  sheet.show();
  sheet.page(1)->controls().get<QCheckBox>("wep_enable")->click();
  QTest::keyClicks(edit(sheet, 1, "key_1"), "0123456789");
  // The page's first reading of its fields empties a short key instead of
  // refusing it; the next ones refuse it.
  sheet.page(1)->controls().get<QPushButton>("apply")->click();
  ASSERT_TRUE(messages_.shown().empty());
  QTest::keyClicks(edit(sheet, 1, "key_3"), "12345");
  sheet.tabs().setCurrentIndex(0);
  sheet.accept();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_NE(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(sheet.tabs().currentIndex(), 1);
  ASSERT_EQ(messages_.shown().size(), 1u);
  EXPECT_NE(messages_.texts()[0].find("12345"), std::string::npos);
}

TEST_F(SheetViewTest, AboutBoxShowsTheAppletsLines) {
  applet_view::SheetView sheet(parts_, resources_);
  QString title;
  QStringList lines;
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<applet_view::AboutDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    for (int i = 1; i <= 4; ++i) lines << box->findChild<QLabel*>(QString("line_%1").arg(i))->text();
    box->findChild<QPushButton*>("ok")->click();
  });
  sheet.show_about();
  EXPECT_EQ(title, QString("About Quillon Wireless Settings"));
  EXPECT_EQ(lines, (QStringList{"Quillon Control Panel Applet", "1.07.29.1032", "Built Dec 10 2001",
                                "Corvane Systems Corporation"}));
}

}  // namespace
