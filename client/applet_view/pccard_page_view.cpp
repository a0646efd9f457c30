/*
 * Edits applet::PcCardPage's I/O base and interrupt as text. Each keystroke is passed to the page,
 * and a key the page refuses is undone. The field being typed into keeps the user's own text,
 * because draw() skips it. When editing finishes, the field shows the page's form again.
 */
#include "client/applet_view/pccard_page_view.h"

#include <QLineEdit>

#include <algorithm>

namespace applet_view {

PcCardPageView::PcCardPageView(applet::PcCardPage& page, const client::Resources& resources, QWidget* parent)
    : PageView(page, resources, parent), page_(page) {
  io_base_ = controls().get<QLineEdit>("io_base");
  irq_ = controls().get<QLineEdit>("irq");
  if (io_base_) io_base_->setMaxLength(static_cast<int>(applet::PcCardPage::kIoBaseChars));
  if (irq_) irq_->setMaxLength(2);
  bind(io_base_, [this] { return page_.io_base_text(); },
       [this](std::string_view text) { return page_.set_io_base_text(text); });
  bind(irq_, [this] { return page_.interrupt_text(); },
       [this](std::string_view text) { return page_.set_interrupt_text(text); });
  show_model();
}

void PcCardPageView::bind(QLineEdit* edit, std::function<std::string()> get,
                          std::function<bool(std::string_view)> set) {
  if (!edit) return;
  connect(edit, &QLineEdit::textEdited, this, [this, edit, get, set](const QString& text) {
    if (typing_ != edit) {
      // The first key in this field: a field left before shows the page's form again.
      typing_ = edit;
      // accepted_ starts from the page's current text, so a first refused key has something to
      // return to.
      accepted_ = platform::qt_text(get());
      show_model();
    }
    if (set(platform::std_text(text))) {
      accepted_ = text;
    } else {
      // The refused key put one character before the caret, so the caret steps back one. Typing
      // "g" after "2c" leaves the caret at 3; "2c" is restored with the caret at 2. The position
      // is clamped at 0.
      const int caret = edit->cursorPosition() - 1;
      edit->setText(accepted_);
      edit->setCursorPosition(std::max(0, caret));
    }
  });
  connect(edit, &QLineEdit::editingFinished, this, [this] {
    // typing_ is cleared before the redraw so that draw() replaces the user's text with the page's
    // form.
    typing_ = nullptr;
    show_model();
  });
}

void PcCardPageView::draw() {
  if (io_base_ && typing_ != io_base_) put_text(io_base_, platform::qt_text(page_.io_base_text()));
  if (irq_ && typing_ != irq_) put_text(irq_, platform::qt_text(page_.interrupt_text()));
}

QWidget* PcCardPageView::field_widget(int field) {
  switch (field) {
    case applet::PcCardPage::kIoBase: return io_base_;
    case applet::PcCardPage::kInterrupt: return irq_;
    default: return nullptr;
  }
}

}  // namespace applet_view
