#pragma once
// What the page views and dialogs share: the base of a page (redrawn from its
// model on request, its "Apply Changes" and "Undo Changes"), what the pages'
// buttons ask of the program around them, and helpers that put a model's
// value into a control without it counting as the user's edit.

#include <QComboBox>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace airmast::views {

// What the pages' buttons ask of the main window.
struct PageActions {
  // "Apply Changes" on any page (the main dialog's apply command: checks,
  // password, the whole record).
  std::function<void()> apply;
  // "Undo Changes" on any page: every page back to its snapshot.
  std::function<void()> undo;
  // "Refresh" on the station page.
  std::function<void()> refresh_stations;
};

// Every page and dialog redraws itself from its model when told.
class ModelView {
 public:
  virtual ~ModelView() = default;
  virtual void refresh() = 0;
};

// The size every page is drawn at: the room the main window leaves right of
// its buttons and below its tabs.
inline constexpr int kPageWidth = 612;
inline constexpr int kPageHeight = 446;

class PageView : public QWidget, public ModelView {
 public:
  explicit PageView(QWidget* parent = nullptr);
  // The text the page's tab carries.
  virtual QString tab_title() const = 0;
  // Null on a page without them.
  QPushButton* apply_button() const { return apply_; }
  QPushButton* undo_button() const { return undo_; }

 protected:
  // "Apply Changes" and "Undo Changes" in a row at the page's foot.
  QWidget* apply_undo_row(const PageActions& actions, std::function<bool()> before_apply = {});
  void enable_apply_undo(bool on);

  QPushButton* apply_ = nullptr;
  QPushButton* undo_ = nullptr;
};

// A dialog of the session, shown and hidden by the main window.
class DialogView : public QDialog, public ModelView {
 public:
  explicit DialogView(QWidget* parent = nullptr);
};

// The text, unless the control holds it already (the caret stays put).
void put_text(QLineEdit* edit, std::string_view text);
// The entry, or no selection for nothing; not an edit.
void put_index(QComboBox* combo, std::optional<int> index);
QString qtext(std::string_view text);
// A drop-down list of `names`, nothing chosen.
template <class Names>
QComboBox* make_list(const Names& names, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (const auto& name : names) combo->addItem(qtext(name));
  combo->setCurrentIndex(-1);
  return combo;
}
QComboBox* make_number_list(int first, int last, QWidget* parent);
QLabel* make_label(std::string_view text, QWidget* parent);
QPushButton* make_button(std::string_view text, QWidget* parent);
// The dialog's default button, which Enter presses.
QPushButton* make_default_button(std::string_view text, QWidget* parent);
// Buttons in a row, to the right.
QHBoxLayout* button_row(std::initializer_list<QPushButton*> buttons);
// A line edit of `limit` characters.
QLineEdit* make_edit(int limit, QWidget* parent);
// `on_choice(index)` when the user picks an entry.
void on_choice(QComboBox* combo, QObject* context, std::function<void(int)> choice);
void on_click(QPushButton* button, QObject* context, std::function<void()> click);
// Moves the window `dialog` so that its centre is over the centre of `over`.
void centre_over(QWidget& dialog, const QWidget* over);

}  // namespace airmast::views
