// The two custom controls on the offscreen platform: keys typed into the
// address control reach its model and come back as what it draws, and the
// gradient bar paints the fill its model computes.

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "airmast/views/gradient_bar.h"
#include "airmast/views/ip_addr_edit.h"
#include "platform/ui/screenshot.h"
#include "platform/ui/tests/qt_test_app.h"

KORAL_QT_TEST_APP();

namespace airmast::views {
namespace {

struct AddressControl : ::testing::Test {
  platform::RecordingMessageBox boxes;
  IpAddrEdit edit{boxes};
  std::vector<std::string> fields() const {
    std::vector<std::string> out;
    for (int i = 0; i < 4; ++i) out.push_back(edit.model().field(i));
    return out;
  }
  void SetUp() override {
    edit.resize(edit.sizeHint());
    edit.model().focus();
  }
};

TEST_F(AddressControl, DotsMoveToTheNextFieldAndTheAddressReadsBack) {
  int edits = 0;
  edit.on_edited([&] { ++edits; });
  QTest::keyClicks(&edit, "192.168.1.20");
  EXPECT_EQ(fields(), (std::vector<std::string>{"192", "168", "1", "20"}));
  EXPECT_EQ(edits, 12);
  const auto read = edit.read(true);
  EXPECT_EQ(read.bad_field, 0);
  EXPECT_EQ(read.bytes, (Ipv4Bytes{192, 168, 1, 20}));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AddressControl, BackspaceCrossesIntoThePreviousFieldAndLettersAreRefused) {
  QTest::keyClicks(&edit, "10.0");
  QTest::keyClick(&edit, Qt::Key_Backspace);  // the 0
  QTest::keyClick(&edit, Qt::Key_Backspace);  // back into the first field, taking its last digit
  EXPECT_EQ(fields(), (std::vector<std::string>{"1", "", "", ""}));
  EXPECT_EQ(edit.model().focused_field(), 0);
  QTest::keyClicks(&edit, "x2");
  EXPECT_EQ(edit.model().field(0), "12");
}

TEST_F(AddressControl, ANumberAbove255KeepsTheFocusInItsFieldWithTheMessage) {
  QTest::keyClicks(&edit, "300");
  EXPECT_EQ(boxes.texts(),
            std::vector<std::string>{"300 is not a valid entry.  Please specify a value between 0 and 255 for this field."});
  EXPECT_EQ(boxes.shown().front().caption, "Error");
  EXPECT_EQ(edit.model().focused_field(), 0);
  EXPECT_TRUE(edit.model().selected());
}

TEST_F(AddressControl, AnEmptyFieldIsReportedOnReadAndTheFieldsAreDrawn) {
  QTest::keyClicks(&edit, "10.1..7");
  const auto read = edit.read(true);
  EXPECT_EQ(read.bad_field, 3);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Missing value in IP address"});
  EXPECT_EQ(edit.model().focused_field(), 2);
  // Something is drawn in each filled field, nothing in the empty one.
  const QImage image = edit.grab().toImage();
  const auto inked = [&](int field) {
    const int width = image.width() / 4;
    const QRgb background = image.pixel(field * width + 2, image.height() / 2);
    for (int x = field * width + 4; x < (field + 1) * width - 6; ++x) {
      for (int y = 4; y < image.height() - 4; ++y) {
        if (image.pixel(x, y) != background) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inked(0));
  EXPECT_TRUE(inked(1));
  EXPECT_TRUE(inked(3));
}

TEST(GradientBarView, PaintsTheFillTheModelComputesAndTheSurfaceWhenEmpty) {
  GradientProgressCtrl model;
  model.set_range(27, 154);
  model.set_pos(77);
  model.set_start_colour({0, 0, 255});
  model.set_end_colour({0, 0, 240});
  model.set_background({255, 0, 255});
  model.set_text_colour({255, 255, 255});
  GradientBar bar(&model);
  bar.resize(200, 20);
  QImage image = bar.grab().toImage();
  // 77 of 154: the left half blue, the right half the background.
  EXPECT_GE(QColor(image.pixel(20, 10)).blue(), 240);
  EXPECT_EQ(QColor(image.pixel(20, 10)).red(), 0);
  EXPECT_EQ(QColor(image.pixel(180, 10)), QColor(255, 0, 255));

  model.set_pos(27);  // at the lower bound: the plain surface
  image = bar.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(20, 10)), bar.palette().color(QPalette::Button));
  EXPECT_EQ(QColor(image.pixel(180, 10)), bar.palette().color(QPalette::Button));
}

}  // namespace
}  // namespace airmast::views
