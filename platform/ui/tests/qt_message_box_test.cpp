/*
 * Checks that platform::QtMessageBox::show builds a modal box with the given text, caption, icon
 * and buttons, and returns the result of the button pressed. Before show is called, Answer
 * schedules a zero-delay timer. Because show runs the box modally, the timer fires inside that
 * modal loop. It records what the active modal widget shows and clicks the chosen button, which
 * ends show.
 */
#include "platform/ui/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Answers the next modal box with `button` once it is shown, keeping what it showed.
struct Answer {
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  void when_shown(QMessageBox::StandardButton button) {
    // A zero-delay single shot fires only once an event loop runs, here the modal loop inside
    // show, so the box exists by then; the capture of this means the Answer must outlive that
    // call.
    QTimer::singleShot(0, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      // The flags are kept as an int so the Yes|No combination can be compared as one value.
      buttons = static_cast<int>(box->standardButtons());
      box->button(button)->click();
    });
  }
};

TEST(QtMessageBox, ShowsTextCaptionAndIconAndAnswersWithTheButtonPressed) {
  platform::QtMessageBox boxes;
  struct Case {
    platform::MessageButtons buttons;
    QMessageBox::StandardButton press;
    platform::MessageIcon icon;
    QMessageBox::Icon qt_icon;
    platform::MessageResult result;
  };
  const Case cases[] = {
      {platform::MessageButtons::kOk, QMessageBox::Ok, platform::MessageIcon::kStop, QMessageBox::Critical,
       platform::MessageResult::kOk},
      {platform::MessageButtons::kYesNo, QMessageBox::Yes, platform::MessageIcon::kQuestion, QMessageBox::Question,
       platform::MessageResult::kYes},
      {platform::MessageButtons::kYesNo, QMessageBox::No, platform::MessageIcon::kWarning, QMessageBox::Warning,
       platform::MessageResult::kNo},
      {platform::MessageButtons::kOk, QMessageBox::Ok, platform::MessageIcon::kInformation,
       QMessageBox::Information, platform::MessageResult::kOk},
  };
  for (const Case& c : cases) {
    // A fresh Answer for each case, since each when_shown schedules exactly one click.
    Answer answer;
    answer.when_shown(c.press);
    // Texts are plain: what looks like markup is shown as written.
    EXPECT_EQ(boxes.show("Key: <b>12</b>\nnext line", "Quillon Wireless LAN", c.icon, c.buttons), c.result);
    EXPECT_EQ(answer.text, QString("Key: <b>12</b>\nnext line"));
    EXPECT_EQ(answer.caption, QString("Quillon Wireless LAN"));
    EXPECT_EQ(answer.icon, c.qt_icon);
    // kYesNo must offer exactly Yes and No; the other cases in the table offer Ok alone.
    EXPECT_EQ(answer.buttons, c.buttons == platform::MessageButtons::kYesNo
                                  ? static_cast<int>(QMessageBox::Yes | QMessageBox::No)
                                  : static_cast<int>(QMessageBox::Ok));
  }
}

}  // namespace
