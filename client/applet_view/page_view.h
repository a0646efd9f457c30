#pragma once
// What every page of the sheet's window shares: the page built from its
// KORALRES template, redrawn from its model whenever the model says it
// changed, its Apply and Undo buttons, a beep for what the model refuses
// and the focus put back on a field the model would not take.

#include <QWidget>

#include <functional>
#include <memory>

#include "client/applet/page_model.h"
#include "client/common/resources.h"
#include "platform/ui/res_widgets.h"

class QLineEdit;

namespace applet_view {

class PageView : public QWidget {
 public:
  PageView(applet::PageModel& model, const client::Resources& resources, QWidget* parent = nullptr);
  ~PageView() override;

  applet::PageModel& model() { return model_; }
  const applet::PageModel& model() const { return model_; }
  const platform::TemplateControls& controls() const { return *controls_; }
  // The tab's text: the template's caption.
  QString caption() const;

  // Redraws every control from the model.
  void show_model();
  // The sheet hears every event of the page after the page has drawn it.
  void set_sheet_listener(std::function<void(const applet::PageEvent&)> listener) {
    sheet_listener_ = std::move(listener);
  }

 protected:
  // Puts the model's values into the controls; signals the controls give
  // meanwhile are not edits.
  virtual void draw() = 0;
  // The control of a field the model names in its events.
  virtual QWidget* field_widget(int) { return nullptr; }
  // True while draw() runs: a control's signal then is not the user's.
  bool drawing() const { return drawing_ > 0; }

  // Binds a button of the template to an action of the page.
  void on_click(const char* name, std::function<void()> action);
  // Sets a line edit's text only when it differs, so that the caret stays
  // where the user put it.
  static void put_text(QLineEdit* edit, const QString& text);

 private:
  void on_event(const applet::PageEvent& event);

  applet::PageModel& model_;
  std::unique_ptr<platform::TemplateControls> controls_;
  std::function<void(const applet::PageEvent&)> sheet_listener_;
  // Cleared when the view goes, so that a model outliving it stops calling it.
  std::shared_ptr<PageView*> self_;
  int drawing_ = 0;
};

// The template a page asks for, or an empty one when the resources lack it.
const client::ResDialog& page_template(const client::Resources& resources, std::uint32_t id);

}  // namespace applet_view
