/*
 * Draws a CIPAddrCtl as one line-edit-style control and turns Qt keys, clicks and focus changes
 * into calls on that model. The widget is split into four equal field rectangles with a dot gap
 * between each pair. Painting centres each field's text and shows either the highlighted selection
 * or the caret in the focused field. After a key, the model's Effect becomes a Qt accept, ignore,
 * beep or focus move, the widget repaints, and the edited callback runs when the model took the
 * key.
 */
#include "airmast/views/ip_addr_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/ui/qt_text.h"

namespace airmast::views {

namespace {
// Inset on each side between the widget edge and the text area; dot gaps are kDotWidth pixels
// wide.
constexpr int kFrame = 2;
constexpr int kDotWidth = 6;
}  // namespace

IpAddrEdit::IpAddrEdit(platform::MessageBox& boxes, bool nested, QWidget* parent)
    : QWidget(parent), model_(boxes, nested) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setCursor(Qt::IBeamCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IpAddrEdit::set_address(const Ipv4Bytes& bytes) {
  model_.set_address(bytes);
  update();
}

CIPAddrCtl::Read IpAddrEdit::read(bool report_errors) {
  const auto result = model_.get_address(report_errors);
  // Focus moves to the control only when errors are reported, so a silent read leaves the focus
  // where it is.
  if (result.bad_field != 0 && report_errors) setFocus(Qt::OtherFocusReason);
  update();
  return result;
}

QSize IpAddrEdit::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  // Each field is wide enough for "000" plus 8 pixels. If "000" measures 21 pixels, a field is 29
  // and the width is 4*29 + 3*6 + 4 + 4 = 142.
  const int field = fm.horizontalAdvance(QStringLiteral("000")) + 8;
  return {4 * field + 3 * kDotWidth + 2 * kFrame + 4, fm.height() + 2 * kFrame + 6};
}

QRect IpAddrEdit::field_rect(int i) const {
  const QRect inner = rect().adjusted(kFrame + 2, kFrame, -kFrame - 2, -kFrame);
  // Whatever is left after the three dot gaps is split into four with integer division, so any
  // leftover pixels stay unused at the right. At width 142 the inner width is 134, each field is
  // (134-18)/4 = 29, and field i starts 35*i pixels from the inner left.
  const int field = (inner.width() - 3 * kDotWidth) / 4;
  return {inner.left() + i * (field + kDotWidth), inner.top(), field, inner.height()};
}

void IpAddrEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

  // A disabled control draws all its text and highlight in the Disabled palette colours.
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  const QFontMetrics fm = fontMetrics();
  for (int i = 0; i < 4; ++i) {
    const QRect r = field_rect(i);
    const QString text = platform::qt_text(model_.field(i));
    const int width = fm.horizontalAdvance(text);
    const int left = r.left() + (r.width() - width) / 2;
    const bool focused = hasFocus() && model_.focused_field() == i;
    // The selection highlight covers only the text's own width, and only in the focused field of a
    // focused control.
    if (focused && model_.selected() && !text.isEmpty()) {
      const QRect selection(left, r.top() + 1, width, r.height() - 2);
      painter.fillRect(selection, palette().color(group, QPalette::Highlight));
      painter.setPen(palette().color(group, QPalette::HighlightedText));
    } else {
      painter.setPen(palette().color(group, QPalette::Text));
    }
    painter.drawText(QRect(left, r.top(), width, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (focused && !model_.selected()) {
      // The caret's x is the width of the text in front of the caret position, measured from the
      // centred text's left edge.
      const int x = left + fm.horizontalAdvance(text.left(static_cast<int>(model_.caret())));
      painter.setPen(palette().color(group, QPalette::Text));
      painter.drawLine(x, r.top() + 2, x, r.bottom() - 2);
    }
    // Dots sit in the gap right after fields 0 to 2.
    if (i < 3) {
      painter.setPen(palette().color(group, QPalette::Text));
      painter.drawText(QRect(r.right() + 1, r.top(), kDotWidth, r.height()), Qt::AlignCenter, QStringLiteral("."));
    }
  }
}

void IpAddrEdit::keyPressEvent(QKeyEvent* event) {
  using Key = CIPAddrCtl::Key;
  using Effect = CIPAddrCtl::Effect;
  Effect effect = Effect::Taken;
  switch (event->key()) {
    case Qt::Key_Left: effect = model_.press(Key::Left); break;
    case Qt::Key_Right: effect = model_.press(Key::Right); break;
    case Qt::Key_Backspace: effect = model_.press(Key::Backspace); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: effect = model_.press(Key::Enter); break;
    case Qt::Key_Escape: effect = model_.press(Key::Escape); break;
    default: {
      const QString text = event->text();
      // Only a single printable ASCII character is sent to the model. Anything else not handled
      // above, such as function keys or keys with no text, goes to QWidget's default handling.
      if (text.size() != 1 || !text.at(0).isPrint() || text.at(0).unicode() > 0x7f) {
        QWidget::keyPressEvent(event);
        return;
      }
      // The check above keeps the code point at or below 0x7f, so it fits in a char.
      effect = model_.type(static_cast<char>(text.at(0).unicode()));
      break;
    }
  }
  switch (effect) {
    case Effect::Taken: event->accept(); break;
    case Effect::Beep:
      QApplication::beep();
      event->accept();
      break;
    // The dialog around the control presses its default button or cancels.
    case Effect::DefaultButton:
    // Ignoring the event lets it travel up to the parent dialog.
    case Effect::CancelOuterDialog: event->ignore(); break;
    case Effect::FocusNextControl: focusNextChild(); break;
    case Effect::FocusPreviousControl: focusPreviousChild(); break;
  }
  update();
  // The callback runs only for keys the model took, not for beeps, focus moves or keys passed to
  // the dialog.
  if (effect == Effect::Taken && edited_) edited_();
}

void IpAddrEdit::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  for (int i = 0; i < 4; ++i) {
    // A click on a dot belongs to the field on its left. Any x beyond field 2's dot goes to field
    // 3.
    if (event->position().x() <= field_rect(i).right() + kDotWidth || i == 3) {
      model_.click(i);
      break;
    }
  }
  update();
}

void IpAddrEdit::focusInEvent(QFocusEvent* event) {
  // Coming back to the window or from a popup keeps the field and caret the user left.
  const Qt::FocusReason reason = event->reason();
  // Keyboard focus, such as tabbing in, resets the model's field and caret. Mouse focus is left
  // alone because mousePressEvent calls setFocus before click() picks the field.
  if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    model_.focus();
  }
  QWidget::focusInEvent(event);
  update();
}

void IpAddrEdit::focusOutEvent(QFocusEvent* event) {
  // Painting checks hasFocus, so repainting removes the caret and highlight.
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace airmast::views
