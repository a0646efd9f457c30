#include "platform/ui/qt_message_box.h"

#include <QMessageBox>
#include <QString>

#include "platform/ui/qt_text.h"

namespace platform {

namespace {
QMessageBox::Icon qt_icon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kStop: return QMessageBox::Critical;
    case MessageIcon::kQuestion: return QMessageBox::Question;
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

MessageResult QtMessageBox::show(std::string_view text, std::string_view caption, MessageIcon icon,
                                 MessageButtons buttons) {
  QMessageBox box(qt_icon(icon), qt_text(caption), qt_text(text),
                  buttons == MessageButtons::kYesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent_);
  // Texts are shown as written, never read as markup.
  box.setTextFormat(Qt::PlainText);
  const int answer = box.exec();
  if (buttons == MessageButtons::kOk) return MessageResult::kOk;
  return answer == QMessageBox::Yes ? MessageResult::kYes : MessageResult::kNo;
}

}  // namespace platform
