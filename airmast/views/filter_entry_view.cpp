#include "airmast/views/filter_entry_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/qt_text.h"

namespace airmast::views {

// Builds the MAC filter entry window over a FilterEntryDialog model and runs it modally for the
// filter page. Each keystroke in a box goes to the model, and refresh then rewrites every box from
// the model, so the model decides what the boxes show. OK closes the dialog only when the model's
// ok() returns an entry.
FilterEntryView::FilterEntryView(FilterEntryDialog& model, QWidget* parent) : QDialog(parent), model_(model) {
  // Twelve boxes mean the range dialog; any other count gets the single-address title.
  const bool range = model_.box_count() == 12;
  setWindowTitle(range ? QStringLiteral("FilterRange") : QStringLiteral("FilterAddr"));
  auto* outer = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  for (int i = 0; i < model_.box_count(); ++i) {
    // The gap before box 6 gets "~", which splits the low address from the high one in a range;
    // every other gap gets ":".
    if (i > 0) row->addWidget(make_label(i == 6 ? "~" : ":", this));
    QLineEdit* box = make_edit(2, this);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
    box->setAlignment(Qt::AlignCenter);
    row->addWidget(box);
    boxes_.push_back(box);
    connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      model_.type(i, platform::std_text(text));
      refresh();
    });
  }
  outer->addLayout(row);
  ok_ = make_default_button("OK", this);
  auto* cancel = make_button("Cancel", this);
  outer->addLayout(button_row({ok_, cancel}));
  on_click(ok_, this, [this] {
    result_ = model_.ok();
    if (result_) accept();
  });
  on_click(cancel, this, [this] { reject(); });
  refresh();
}

void FilterEntryView::refresh() {
  for (int i = 0; i < model_.box_count(); ++i) put_text(boxes_[static_cast<std::size_t>(i)], model_.box(i));
}

// Each call builds a fresh model and window, opens the model with the preset and returns the
// accepted entry; Cancel or closing gives nothing.
TabThree::EntryPrompt qt_entry_prompt(PageContext context, QWidget* parent) {
  return [context, parent](FilterKind kind, std::string_view preset) -> std::optional<std::string> {
    FilterEntryDialog model(context, kind);
    model.open(preset);
    FilterEntryView view(model, parent);
    if (view.exec() != QDialog::Accepted) return std::nullopt;
    return view.result();
  };
}

}  // namespace airmast::views
