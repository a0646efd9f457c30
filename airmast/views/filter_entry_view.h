#pragma once
// The MAC filter entry dialogs: FilterAddr's six boxes of two hexadecimal
// characters with ":" between them, FilterRange's twelve with "~" between
// the low and the high address; "OK" and "Cancel".

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "airmast/pages/tab_three.h"
#include "airmast/views/view_widgets.h"

namespace airmast::views {

class FilterEntryView final : public QDialog {
 public:
  FilterEntryView(FilterEntryDialog& model, QWidget* parent = nullptr);
  // The model's boxes into the window.
  void refresh();
  // The entry "OK" accepted, once the dialog was accepted.
  const std::optional<std::string>& result() const { return result_; }
  QLineEdit* box(int i) const { return boxes_[static_cast<std::size_t>(i)]; }
  QPushButton* ok_button() const { return ok_; }

 private:
  FilterEntryDialog& model_;
  std::vector<QLineEdit*> boxes_;
  QPushButton* ok_;
  std::optional<std::string> result_;
};

// Runs the dialog of `kind` modally over `parent`, as the filter page asks.
TabThree::EntryPrompt qt_entry_prompt(PageContext context, QWidget* parent);

}  // namespace airmast::views
