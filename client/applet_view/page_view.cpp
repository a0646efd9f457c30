/*
 * The base of every page window. It builds the controls from the page's dialog template, redraws
 * from the model on each model event, and binds the template's Apply and Undo buttons. The
 * subclasses here look up their controls in their constructor and call show_model() at its end.
 */
#include "client/applet_view/page_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace applet_view {

const client::ResDialog& page_template(const client::Resources& resources, std::uint32_t id) {
  // Used when the resources lack the id, so a page still builds without its template.
  static constexpr client::ResDialog kEmpty{0, "", 280, 150, nullptr, 0};
  const client::ResDialog* dialog = resources.dialog(id);
  return dialog ? *dialog : kEmpty;
}

PageView::PageView(applet::PageModel& model, const client::Resources& resources, QWidget* parent)
    : QWidget(parent), model_(model), self_(std::make_shared<PageView*>(this)) {
  controls_ = std::make_unique<platform::TemplateControls>(page_template(resources, model.template_id()), *this);
  // The model may keep this listener longer than the view lives. The listener holds only a weak
  // pointer, so once the view's shared cell is gone the call is skipped.
  std::weak_ptr<PageView*> self = self_;
  model_.add_listener([self](const applet::PageEvent& event) {
    if (auto view = self.lock()) (*view)->on_event(event);
  });
  on_click("apply", [this] { model_.apply(); });
  on_click("undo", [this] { model_.undo(); });
}

PageView::~PageView() { *self_ = nullptr; }

QString PageView::caption() const { return platform::qt_text(controls_->dialog().caption); }

void PageView::on_click(const char* name, std::function<void()> action) {
  if (auto* button = controls_->get<QPushButton>(name)) {
    QObject::connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  }
}

void PageView::put_text(QLineEdit* edit, const QString& text) {
  if (edit && edit->text() != text) edit->setText(text);
}

void PageView::show_model() {
  // drawing_ is a counter, so nested calls keep drawing() true until the outermost one ends.
  ++drawing_;
  draw();
  if (auto* apply = controls_->get<QPushButton>("apply")) {
    apply->setVisible(model_.apply_visible());
    apply->setEnabled(model_.changed());
  }
  if (auto* undo = controls_->get<QPushButton>("undo")) undo->setEnabled(model_.changed());
  --drawing_;
}

void PageView::on_event(const applet::PageEvent& event) {
  using Kind = applet::PageEvent::Kind;
  switch (event.kind) {
    case Kind::kRefused:
      QApplication::beep();
      show_model();  // a refused key leaves the field as it was
      break;
    case Kind::kValidationFailed:
      // The redraw comes before the focus, so the focused field shows the model's value.
      show_model();
      if (QWidget* field = field_widget(event.field)) field->setFocus(Qt::OtherFocusReason);
      break;
    default:
      show_model();
      break;
  }
  // The sheet hears each event only after the page has redrawn.
  if (sheet_listener_) sheet_listener_(event);
}

}  // namespace applet_view
