/*
 * Builds the shared parts of the page views and dialogs: pages at one fixed size with an apply and
 * undo row wired to the main window's actions, controls made with consistent defaults, and setters
 * that put a model's value into a control without raising the signals a user's edit would.
 */
#include "airmast/views/view_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/ui/qt_text.h"

namespace airmast::views {

PageView::PageView(QWidget* parent) : QWidget(parent) { setFixedSize(kPageWidth, kPageHeight); }

QWidget* PageView::apply_undo_row(const PageActions& actions, std::function<bool()> before_apply) {
  auto* row = new QWidget(this);
  apply_ = make_button("Apply Changes", row);
  undo_ = make_button("Undo Changes", row);
  QHBoxLayout* layout = button_row({apply_, undo_});
  layout->setContentsMargins(0, 0, 0, 0);
  row->setLayout(layout);
  // before_apply may veto the apply by returning false; an empty check or an empty action is
  // skipped, so a page may leave out either.
  on_click(apply_, this, [apply = actions.apply, before = std::move(before_apply)] {
    if (before && !before()) return;
    if (apply) apply();
  });
  on_click(undo_, this, [undo = actions.undo] {
    if (undo) undo();
  });
  return row;
}

// Both buttons are null on a page that never built the row, and then this does nothing.
void PageView::enable_apply_undo(bool on) {
  if (apply_) apply_->setEnabled(on);
  if (undo_) undo_->setEnabled(on);
}

DialogView::DialogView(QWidget* parent) : QDialog(parent) {}

QString qtext(std::string_view text) { return platform::qt_text(text); }

void put_text(QLineEdit* edit, std::string_view text) {
  const QString q = qtext(text);
  // Setting the same text again is skipped so the caret stays where it was; the blocker keeps the
  // change from reaching the view's own edit handlers.
  if (edit->text() != q) {
    const QSignalBlocker quiet(edit);
    edit->setText(q);
  }
}

void put_index(QComboBox* combo, std::optional<int> index) {
  const QSignalBlocker quiet(combo);
  // No index, or one past the list's end, selects nothing (-1): for example, index 12 on a list of
  // 11 entries leaves the list blank.
  combo->setCurrentIndex(index && *index < combo->count() ? *index : -1);
}

QComboBox* make_number_list(int first, int last, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (int i = first; i <= last; ++i) combo->addItem(QString::number(i));
  combo->setCurrentIndex(-1);
  return combo;
}

QLabel* make_label(std::string_view text, QWidget* parent) {
  auto* label = new QLabel(qtext(text), parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QPushButton* make_button(std::string_view text, QWidget* parent) {
  auto* button = new QPushButton(qtext(text), parent);
  // Turned off so that Enter in a dialog does not press this button instead of the default one.
  button->setAutoDefault(false);
  return button;
}

QPushButton* make_default_button(std::string_view text, QWidget* parent) {
  auto* button = new QPushButton(qtext(text), parent);
  button->setDefault(true);
  return button;
}

QHBoxLayout* button_row(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

QLineEdit* make_edit(int limit, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(limit);
  return edit;
}

void on_choice(QComboBox* combo, QObject* context, std::function<void(int)> choice) {
  // activated fires only for the user's pick, not for setCurrentIndex, so values put in by
  // put_index never reach `choice`. The connection ends when `context` is destroyed.
  QObject::connect(combo, &QComboBox::activated, context, [choice = std::move(choice)](int index) { choice(index); });
}

void on_click(QPushButton* button, QObject* context, std::function<void()> click) {
  QObject::connect(button, &QPushButton::clicked, context, [click = std::move(click)] { click(); });
}

void centre_over(QWidget& dialog, const QWidget* over) {
  if (!over) return;
  // The dialog is sized first, so its rect is final before the two centres are matched in global
  // coordinates.
  dialog.adjustSize();
  dialog.move(over->mapToGlobal(over->rect().center()) - dialog.rect().center());
}

}  // namespace airmast::views
