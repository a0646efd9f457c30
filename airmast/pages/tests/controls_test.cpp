#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airmast/pages/gradient_progress.h"
#include "airmast/pages/ip_addr_ctl.h"

namespace airmast {
namespace {

using ::testing::ElementsAre;
using Key = CIPAddrCtl::Key;

struct AddressEntry {
  platform::RecordingMessageBox boxes;
  CIPAddrCtl ctl{boxes};
  void type(std::string_view keys) {
    for (char c : keys) ctl.type(c);
  }
};

TEST(CIPAddrCtl, DotsMoveOnAndThreeDigitsMoveOnByThemselves) {
  AddressEntry e;
  e.ctl.focus();
  e.type("1.2.3.4");
  EXPECT_EQ(e.ctl.get_address(true).bytes, (Ipv4Bytes{1, 2, 3, 4}));
  EXPECT_EQ(e.ctl.get_address(true).bad_field, 0);

  AddressEntry f;
  f.ctl.focus();
  f.type("192168001254");
  EXPECT_EQ(f.ctl.get_address(false).bytes, (Ipv4Bytes{192, 168, 1, 254}));
  EXPECT_TRUE(f.boxes.shown().empty());

  // A dot typed after three digits is the move the digits already made,
  // not a second one that would leave a field empty.
  AddressEntry g;
  g.ctl.focus();
  g.type("192.168.1.20");
  EXPECT_EQ(g.ctl.get_address(true).bytes, (Ipv4Bytes{192, 168, 1, 20}));
  EXPECT_TRUE(g.boxes.shown().empty());
  AddressEntry h;
  h.ctl.focus();
  h.type("255..7.7");  // a second dot still moves on
  EXPECT_EQ(h.ctl.field(1), "");
  EXPECT_EQ(h.ctl.field(2), "7");
}

TEST(CIPAddrCtl, ANumberAbove255IsRefusedWhereItWasTyped) {
  AddressEntry e;
  e.ctl.focus();
  e.type("300");
  ASSERT_EQ(e.boxes.shown().size(), 1u);
  EXPECT_EQ(e.boxes.shown()[0].text,
            "300 is not a valid entry.  Please specify a value between 0 and 255 for this field.");
  EXPECT_EQ(e.boxes.shown()[0].caption, "Error");
  EXPECT_EQ(e.boxes.shown()[0].icon, platform::MessageIcon::kWarning);
  EXPECT_EQ(e.ctl.focused_field(), 0);
  EXPECT_TRUE(e.ctl.selected());
  EXPECT_EQ(e.ctl.get_address(false).bad_field, 1);
}

TEST(CIPAddrCtl, AnEmptyFieldIsReportedByItsNumber) {
  AddressEntry e;
  e.ctl.set_address({10, 0, 0, 1});
  e.ctl.focus();
  e.type("..");
  e.ctl.press(Key::Backspace);  // the selected third field emptied
  const auto read = e.ctl.get_address(true);
  EXPECT_EQ(read.bad_field, 3);
  EXPECT_THAT(e.boxes.texts(), ElementsAre("Missing value in IP address"));
  EXPECT_EQ(e.ctl.focused_field(), 2);
}

TEST(CIPAddrCtl, KeysMoveBetweenFieldsAtTheirEdgesOnly) {
  AddressEntry e;
  e.ctl.set_address({12, 34, 56, 78});
  e.ctl.focus();
  EXPECT_EQ(e.ctl.type('x'), CIPAddrCtl::Effect::Beep);
  e.ctl.press(Key::Left);  // at the start of the first field: nowhere to go
  EXPECT_EQ(e.ctl.focused_field(), 0);
  e.ctl.press(Key::Right);
  e.ctl.press(Key::Right);
  e.ctl.press(Key::Right);  // past the end: the start of the next field
  EXPECT_EQ(e.ctl.focused_field(), 1);
  EXPECT_EQ(e.ctl.caret(), 0u);
  e.ctl.press(Key::Backspace);  // at the start: back to the end of field 1, deleting its last digit
  EXPECT_EQ(e.ctl.focused_field(), 0);
  EXPECT_EQ(e.ctl.field(0), "1");
  EXPECT_EQ(e.ctl.press(Key::Tab), CIPAddrCtl::Effect::FocusNextControl);
  EXPECT_EQ(e.ctl.press(Key::Enter), CIPAddrCtl::Effect::DefaultButton);
  EXPECT_EQ(e.ctl.press(Key::Escape), CIPAddrCtl::Effect::Taken);
  platform::RecordingMessageBox boxes;
  CIPAddrCtl on_page(boxes, true);
  EXPECT_EQ(on_page.press(Key::Escape), CIPAddrCtl::Effect::CancelOuterDialog);
}

TEST(GradientProgressCtrl, FillsFromZeroAndShowsThePercentage) {
  GradientProgressCtrl bar;
  bar.set_range(27, 154);
  bar.set_pos(77);
  bar.set_start_colour({0, 0, 255});
  bar.set_end_colour({0, 0, 240});
  bar.set_background({255, 0, 255});
  bar.set_show_percentage(true);
  const auto p = bar.paint(150);
  EXPECT_FALSE(p.surface);
  EXPECT_EQ(p.text, "50%");
  // Fifteen steps of 10 pixels; the fill ends at 75, so the step at 80 is
  // the first in the background colour.
  ASSERT_EQ(p.bands.size(), 9u);
  EXPECT_EQ(p.bands[0], (GradientProgressCtrl::Band{0, 10, {0, 0, 255}}));
  EXPECT_EQ(p.bands[7], (GradientProgressCtrl::Band{70, 80, {0, 0, 248}}));
  EXPECT_EQ(p.bands[8], (GradientProgressCtrl::Band{80, 150, {255, 0, 255}}));
}

TEST(GradientProgressCtrl, AtItsLowerBoundOrBlankItIsTheEmptySurface) {
  GradientProgressCtrl bar;
  bar.set_range(27, 154);
  EXPECT_TRUE(bar.paint(100).surface);
  bar.set_pos(100);
  bar.set_blank(true);
  EXPECT_TRUE(bar.paint(100).surface);
  bar.set_range(0, 92);  // a new range clears the blank flag
  bar.set_pos(92);
  EXPECT_FALSE(bar.paint(100).surface);
}

TEST(GradientProgressCtrl, GaugesChangeColourAtThirtyPercent) {
  GradientProgressCtrl bar;
  show_gauge(bar, Gauge{27, 0, 92, true});
  EXPECT_EQ(bar.start_colour(), (Rgb{255, 255, 0}));
  EXPECT_EQ(bar.end_colour(), (Rgb{240, 240, 0}));
  EXPECT_EQ(bar.paint(92).text, "29%");
  show_gauge(bar, Gauge{120, 27, 154, false});
  EXPECT_EQ(bar.start_colour(), (Rgb{0, 0, 255}));
  EXPECT_EQ(bar.background(), (Rgb{255, 0, 255}));
  EXPECT_EQ(bar.text_colour(), (Rgb{255, 255, 255}));
  EXPECT_EQ(bar.paint(154).text, "78%");
}

}  // namespace
}  // namespace airmast
