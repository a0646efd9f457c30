#pragma once
// The MAC filter page (TabThree): four lists, each with its check box and
// its buttons, the moves between the allowed and the denied side, and the
// entry dialogs and list files.

#include <array>
#include <functional>

#include "airmast/pages/tab_three.h"
#include "airmast/views/view_widgets.h"

class QCheckBox;
class QListWidget;

namespace airmast::views {

class FileChooser;

class FilterPageView final : public PageView {
 public:
  // `prompt` runs an entry dialog (FilterAddr or FilterRange); `loaded`
  // tells whether a record has been shown on the pages since the session began.
  FilterPageView(TabThree& page, TabThree::EntryPrompt prompt, FileChooser& files, std::function<bool()> loaded,
                 PageActions actions, QWidget* parent = nullptr);
  void refresh() override;
  QString tab_title() const override { return QStringLiteral("MAC Filter"); }

  struct Group {
    QCheckBox* enabled;
    QListWidget* list;
    QPushButton *add, *change, *remove, *import, *export_;
  };
  const Group& group(FilterGroup g) const { return groups_[g]; }
  QPushButton* move_button(FilterGroup from) const { return moves_[from]; }

 private:
  QWidget* make_group(FilterGroup g);

  TabThree& page_;
  TabThree::EntryPrompt prompt_;
  FileChooser& files_;
  std::function<bool()> loaded_;
  std::array<Group, kFilterGroupCount> groups_{};
  std::array<QPushButton*, kFilterGroupCount> moves_{};
};

}  // namespace airmast::views
