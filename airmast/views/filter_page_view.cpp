/*
 * Lays out TabThree's four MAC filter groups in a grid, with arrow buttons between the allowed and
 * the denied side. Every click goes to the page model first and refresh follows, which rebuilds
 * lists, check boxes and enabled states from the model. All of it is gated on the loaded callback.
 * Entry dialogs come from the prompt passed in and list files from the FileChooser; both are used
 * only inside click handlers.
 */
#include "airmast/views/filter_page_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "airmast/views/file_chooser.h"
#include "platform/ui/qt_text.h"

namespace airmast::views {

namespace {
constexpr const char* kListFilter = "MAC Address List Files (*.mac)|*.mac|All Files (*.*)|*.*|";
}  // namespace

FilterPageView::FilterPageView(TabThree& page, TabThree::EntryPrompt prompt, FileChooser& files,
                               std::function<bool()> loaded, PageActions actions, QWidget* parent)
    : PageView(parent), page_(page), prompt_(std::move(prompt)), files_(files), loaded_(std::move(loaded)) {
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  outer->addLayout(grid);
  // Ranges above, single addresses below; allowed on the left, denied on the right.
  grid->addWidget(make_group(kAllowedRanges), 0, 0);
  grid->addWidget(make_group(kDeniedRanges), 0, 2);
  grid->addWidget(make_group(kAllowedAddresses), 1, 0);
  grid->addWidget(make_group(kDeniedAddresses), 1, 2);
  // Each row gets one column of two arrows. moves_ is indexed by the group a move starts from, so
  // the allowed group's button points right and the denied group's points left.
  for (int row = 0; row < 2; ++row) {
    const FilterGroup allowed = row == 0 ? kAllowedRanges : kAllowedAddresses;
    const FilterGroup denied = row == 0 ? kDeniedRanges : kDeniedAddresses;
    auto* arrows = new QWidget(this);
    auto* column = new QVBoxLayout(arrows);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    moves_[allowed] = make_button("-->", arrows);
    moves_[denied] = make_button("<--", arrows);
    for (FilterGroup from : {allowed, denied}) {
      // Both arrows take the width of "<--" plus 18 pixels, so the two line up.
      moves_[from]->setFixedWidth(moves_[from]->fontMetrics().horizontalAdvance(QStringLiteral("<--")) + 18);
      column->addWidget(moves_[from]);
      on_click(moves_[from], this, [this, from] {
        page_.move(from);
        refresh();
      });
    }
    column->addStretch();
    grid->addWidget(arrows, row, 1);
  }
  grid->setRowStretch(1, 1);
  outer->addWidget(apply_undo_row(actions));
  refresh();
}

QWidget* FilterPageView::make_group(FilterGroup g) {
  const FilterGroupInfo& info = kFilterGroups[g];
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  Group& group = groups_[g];
  group.enabled = new QCheckBox(qtext(info.label), box);
  group.list = new QListWidget(box);
  group.list->setFont(QFont(QStringLiteral("monospace"), font().pointSize()));
  // A range list holds three entries; an address list scrolls through twenty.
  group.list->setFixedHeight(info.kind == FilterKind::Range ? group.list->fontMetrics().height() * 3 + 10 : 170);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  group.add = make_button("Add", box);
  group.change = make_button("Chg", box);
  group.remove = make_button("Del", box);
  group.import = make_button("Import", box);
  group.export_ = make_button("Export", box);
  for (QPushButton* b : {group.add, group.change, group.remove, group.import, group.export_}) {
    b->setMinimumWidth(0);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buttons->addWidget(b);
  }
  layout->addWidget(group.enabled);
  layout->addWidget(group.list);
  layout->addLayout(buttons);
  layout->addStretch();

  connect(group.enabled, &QCheckBox::clicked, this, [this, g](bool on) {
    page_.set_enabled(g, on);
    refresh();
  });
  // Only the user's row changes reach select, because refresh blocks the list's signals while it
  // rebuilds and reselects.
  connect(group.list, &QListWidget::currentRowChanged, this, [this, g](int row) { page_.select(g, row); });
  // The clicked item's row is selected first, so change() acts on the entry that was
  // double-clicked.
  connect(group.list, &QListWidget::itemDoubleClicked, this, [this, g](QListWidgetItem* item) {
    page_.select(g, groups_[g].list->row(item));
    page_.change(g, prompt_);
    refresh();
  });
  on_click(group.add, this, [this, g] {
    page_.add(g, prompt_);
    refresh();
  });
  on_click(group.change, this, [this, g] {
    page_.change(g, prompt_);
    refresh();
  });
  on_click(group.remove, this, [this, g] {
    page_.remove(g);
    refresh();
  });
  // Import and Export share one request: an empty caption, the .mac list filter, the group's
  // preset file name and the "mac" extension.
  const FileRequest request{"", kListFilter, info.file_name, "mac"};
  on_click(group.import, this, [this, g, request] {
    if (const auto path = files_.open_file(request)) page_.import_list(g, *path);
    refresh();
  });
  on_click(group.export_, this, [this, g, request] {
    // Unlike Import, no refresh follows an export.
    if (const auto path = files_.save_file(request)) page_.export_list(g, *path);
  });
  return box;
}

void FilterPageView::refresh() {
  // An empty loaded callback counts as nothing loaded. That disables every control on the page,
  // Apply and Undo included.
  const bool on = loaded_ && loaded_();
  for (int i = 0; i < kFilterGroupCount; ++i) {
    const auto g = static_cast<FilterGroup>(i);
    Group& group = groups_[g];
    const bool enabled = on && page_.enabled(g);
    {
      const QSignalBlocker quiet(group.list);
      QStringList texts;
      for (const auto& entry : page_.entries(g)) texts << qtext(entry);
      QStringList shown;
      for (int row = 0; row < group.list->count(); ++row) shown << group.list->item(row)->text();
      // The list is cleared and refilled only when its texts differ from the model's entries, so
      // an unchanged list is not rebuilt on every refresh.
      if (shown != texts) {
        group.list->clear();
        group.list->addItems(texts);
      }
      group.list->setCurrentRow(page_.selected(g));
    }
    // The check box mirrors the model even while it is disabled. The list and its buttons need
    // both the load and the group's own check.
    group.enabled->setChecked(page_.enabled(g));
    group.enabled->setEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{group.list, group.add, group.change, group.remove, group.import,
                                                      group.export_}) {
      w->setEnabled(enabled);
    }
    // The move buttons follow the load only, whatever the group's check box says.
    moves_[g]->setEnabled(on);
  }
  enable_apply_undo(on);
}

}  // namespace airmast::views
