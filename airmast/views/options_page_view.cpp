/*
 * Builds the options page over TabOption: a power list, then one control per option. Each option
 * is a false/true list or a short text box, as TabOption::is_list decides. Every edit writes
 * straight into the page model and then calls refresh, which reads all values back. The controls
 * therefore always show the model's values, and enabled state and the apply/undo buttons follow
 * the model.
 */
#include "airmast/views/options_page_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/ui/qt_text.h"

namespace airmast::views {

OptionsPageView::OptionsPageView(TabOption& page, PageActions actions, QWidget* parent)
    : PageView(parent), page_(page) {
  auto* outer = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  grid->setVerticalSpacing(4);
  grid->setColumnStretch(2, 1);
  power_ = make_list(kPowerNames, group);
  grid->addWidget(make_label("Power Control", group), 0, 0);
  grid->addWidget(power_, 0, 1);
  on_choice(power_, this, [this](int i) {
    page_.set_power_index(i);
    refresh();
  });
  for (std::size_t i = 0; i < ap_layout::kOptionCount; ++i) {
    QWidget* control;
    if (TabOption::is_list(i)) {
      auto* list = make_list(kFalseTrue, group);
      on_choice(list, this, [this, i](int index) {
        // The stored text is the chosen list entry itself, which lets refresh match it back.
        page_.set_text(i, kFalseTrue[static_cast<std::size_t>(index)]);
        refresh();
      });
      control = list;
    } else {
      QLineEdit* edit = make_edit(static_cast<int>(TabOption::kTextLimit), group);
      // Wide enough for seven wide characters plus 14 pixels.
      edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWW")) + 14);
      // textEdited fires only on user edits, not on setText, so put_text in refresh does not feed
      // back into the model.
      connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
        page_.set_text(i, platform::std_text(text));
        refresh();
      });
      control = edit;
    }
    options_[i] = control;
    // Row 0 holds the power list, so the options start at row 1.
    const int row = static_cast<int>(i) + 1;
    grid->addWidget(make_label(kRadioOptionNames[i], group), row, 0);
    grid->addWidget(control, row, 1);
  }
  // The stretch row below the last option keeps the options packed at the top.
  grid->setRowStretch(static_cast<int>(ap_layout::kOptionCount) + 1, 1);
  outer->addWidget(group);
  outer->addWidget(apply_undo_row(actions));
  refresh();
}

void OptionsPageView::refresh() {
  const bool on = page_.enabled();
  put_index(power_, page_.values().power);
  power_->setEnabled(on);
  for (std::size_t i = 0; i < ap_layout::kOptionCount; ++i) {
    const std::string& text = page_.values().texts[i];
    // The control type set up in the constructor tells the two kinds of option apart.
    if (auto* list = qobject_cast<QComboBox*>(options_[i])) {
      std::optional<int> index;
      for (std::size_t k = 0; k < kFalseTrue.size(); ++k) {
        // Text that matches no list entry leaves `index` empty.
        if (text == kFalseTrue[k]) index = static_cast<int>(k);
      }
      put_index(list, index);
    } else if (auto* edit = qobject_cast<QLineEdit*>(options_[i])) {
      put_text(edit, text);
    }
    // Every control is disabled while the page reports itself not enabled.
    options_[i]->setEnabled(on);
  }
  enable_apply_undo(page_.buttons_enabled());
}

}  // namespace airmast::views
