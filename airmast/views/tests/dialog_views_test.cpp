// Dialog views on their own, on the offscreen platform: the IP change
// dialog run modally through its prompt, and the progress dialog's clip.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "airmast/views/ip_addr_edit.h"
#include "airmast/views/ip_change_view.h"
#include "airmast/views/prog_dlg_view.h"

namespace airmast::views {
namespace {

TEST(IpChangeWindow, RefusesAnAddressEndingInZeroThenTakesTheUsersEntries) {
  platform::RecordingMessageBox boxes;
  IpChange model("192.168.1.20", LocalConnChoice{"yard", "11", "255.255.255.0"});
  QtIpChangePrompt prompt(boxes, [] { return std::string_view("Airmast"); });
  // A zero timer fires from inside the modal loop that prompt.run enters, so this lambda drives
  // the dialog while run is still blocked.
  QTimer::singleShot(0, [&] {
    // The active modal widget is the dialog that run opened.
    auto* dialog = dynamic_cast<IpChangeView*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The presets: the own network with a last number of 0, the device's SSID and channel.
    EXPECT_EQ(dialog->address(0)->read(false).bytes, (Ipv4Bytes{192, 168, 1, 0}));
    EXPECT_EQ(dialog->address(2)->read(false).bytes, (Ipv4Bytes{192, 168, 1, 0}));
    EXPECT_EQ(dialog->ssid()->text(), "yard");
    EXPECT_EQ(dialog->channel()->currentText(), "11");
    QTest::keyClicks(dialog->password(), "password1");
    dialog->ok_button()->click();
    // The preset address ends in 0, so the first OK is refused with a box and the dialog stays
    // open.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Invalid IP Address"});
    ASSERT_TRUE(dialog->isVisible());
    // Focus is given through the control's model before keys are typed, as in the address control
    // tests.
    dialog->address(0)->model().focus();
    QTest::keyClicks(dialog->address(0), "192.168.1.77");
    dialog->ok_button()->click();
  });
  // run returns true once the second OK is accepted; the model then holds the typed address, the
  // preset channel and the password.
  ASSERT_TRUE(prompt.run(model));
  EXPECT_EQ(model.ip_address, (Ipv4Bytes{192, 168, 1, 77}));
  EXPECT_EQ(model.channel(), 11);
  EXPECT_EQ(model.password, "password1");
}

TEST(ProgressWindow, ShowsTheModelsTextsAndPlaysItsClipOnlyWhileTheClipExists) {
  bool clip = false;
  // The callback answers whether the clip exists; flipping clip between the two shows decides
  // whether anything is painted.
  ProgDlg model([&](const std::string&) { return clip; });
  ProgDlgView view(model);
  view.create();
  view.show("Searching Access Point...", "Local Access Point Searching...\nPlease wait a minute.");
  EXPECT_EQ(view.windowTitle(), "Searching Access Point...");
  EXPECT_EQ(view.message()->text(), "Local Access Point Searching...\nPlease wait a minute.");
  EXPECT_EQ(view.title_line()->text(), "Searching Access Point...");
  const QImage empty = view.clip()->grab().toImage();
  view.clip()->advance();
  // Without a clip, advancing a frame changes nothing that is painted.
  EXPECT_EQ(view.clip()->grab().toImage(), empty);  // no clip: nothing plays
  view.hide();
  EXPECT_FALSE(view.isVisible());

  clip = true;
  view.create();
  view.show("Connecting Access Point...", "10.0.0.2 Connecting...\nPlease wait a minute.");
  EXPECT_EQ(view.clip()->frame(), 0);
  const QImage first = view.clip()->grab().toImage();
  EXPECT_NE(first, empty);
  // With kFrames at 12, six steps reach a different frame, and six more wrap back to frame 0.
  for (int i = 0; i < SearchClip::kFrames / 2; ++i) view.clip()->advance();
  EXPECT_NE(view.clip()->grab().toImage(), first);
  for (int i = 0; i < SearchClip::kFrames / 2; ++i) view.clip()->advance();
  EXPECT_EQ(view.clip()->frame(), 0);  // from its last frame to its first again
  EXPECT_EQ(view.clip()->grab().toImage(), first);
}

}  // namespace
}  // namespace airmast::views
