/*
 * Presents the tray model through Qt. A QSystemTrayIcon shows the icon and tip looked up in the
 * resources, and its activations are turned into pairs of mouse messages for the attached
 * TrayWindow. Menus, the exit question and the About box are built from the model's menu and the
 * resource templates, and each is run modally. attach must come before any click can reach the
 * model; until then activations are dropped.
 */
#include "client/tray_view/qt_tray_shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

#include "client/applet_view/about_dialog.h"
#include "client/tray/tray_window.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/res_widgets.h"

namespace tray_view {
namespace {
constexpr std::uint32_t kExitTemplate = 258;
// The command the view gives the window's own About item in a menu.
constexpr std::uint32_t kAboutItem = tray::IDM_ABOUTBOX;
}  // namespace

QtTrayShell::QtTrayShell(const client::Resources& resources) : resources_(resources) {
  // window_ is the connection's context object, so the connection ends when window_ is destroyed.
  QObject::connect(&tray_, &QSystemTrayIcon::activated, &window_,
                   [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
}

QtTrayShell::~QtTrayShell() { tray_.hide(); }

void QtTrayShell::attach(tray::TrayWindow& window, std::function<void()> on_end) {
  model_ = &window;
  on_end_ = std::move(on_end);
}

void QtTrayShell::activated(QSystemTrayIcon::ActivationReason reason) {
  if (!model_) return;
  switch (reason) {
    // Each reason becomes a button-down followed by a button-up, the same pair that native icon
    // clicks deliver. DoubleClick sends WM_LBUTTONDBLCLK then up. Any other reason, such as a
    // middle click, is ignored.
    case QSystemTrayIcon::Trigger:
      model_->icon_message(tray::WM_LBUTTONDOWN);
      model_->icon_message(tray::WM_LBUTTONUP);
      break;
    case QSystemTrayIcon::Context:
      model_->icon_message(tray::WM_RBUTTONDOWN);
      model_->icon_message(tray::WM_RBUTTONUP);
      break;
    case QSystemTrayIcon::DoubleClick:
      model_->icon_message(tray::WM_LBUTTONDBLCLK);
      model_->icon_message(tray::WM_LBUTTONUP);
      break;
    default:
      break;
  }
}

void QtTrayShell::show(std::uint32_t icon, std::string_view tip) {
  // An icon id missing from the resources leaves the previous icon showing, but the tip is still
  // replaced.
  if (const client::ResIcon* res = resources_.icon(icon)) tray_.setIcon(QIcon(platform::icon_pixmap(*res)));
  tray_.setToolTip(platform::qt_text(tip));
}

bool QtTrayShell::add_icon(std::uint32_t icon, std::string_view tip) {
  show(icon, tip);
  tray_.show();
  // Showing the Qt icon is not checked, so adding always reports success.
  return true;
}

bool QtTrayShell::modify_icon(std::uint32_t icon, std::string_view tip) {
  // While the icon is hidden, before add_icon or after delete_icon, nothing changes and false
  // tells the model the icon is not there.
  if (!tray_.isVisible()) return false;
  show(icon, tip);
  return true;
}

void QtTrayShell::delete_icon() { tray_.hide(); }

void QtTrayShell::set_window(std::string_view title, std::uint32_t icon) {
  window_.setWindowTitle(platform::qt_text(title));
  if (const client::ResIcon* res = resources_.icon(icon)) window_.setWindowIcon(QIcon(platform::icon_pixmap(*res)));
}

platform::ScreenSize QtTrayShell::screen() {
  // A non-empty KORAL_SCREEN environment variable makes platform::screen_size answer instead of
  // Qt. The same fallback is used when there is no primary screen.
  if (const char* set = std::getenv("KORAL_SCREEN"); set && *set) return platform::screen_size();
  if (const QScreen* s = QGuiApplication::primaryScreen()) return {s->size().width(), s->size().height()};
  return platform::screen_size();
}

tray::Point QtTrayShell::cursor() {
  const QPoint at = QCursor::pos();
  return {at.x(), at.y()};
}

bool QtTrayShell::ctrl_and_shift_held() {
  const auto held = QGuiApplication::queryKeyboardModifiers();
  return held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
}

void QtTrayShell::beep() { QApplication::beep(); }

std::unique_ptr<QMenu> QtTrayShell::build_menu(const tray::TrayMenu& menu, int index) const {
  const auto* items = menu.sub_menu(index);
  // Null when the model's menu has no sub-menu at `index`; track_menu then reports false.
  if (!items) return nullptr;
  auto out = std::make_unique<QMenu>();
  for (const auto& item : *items) {
    // Items with command 0 are separators.
    if (item.command == 0) {
      out->addSeparator();
      continue;
    }
    QAction* action = out->addAction(platform::qt_text(item.text));
    action->setData(item.command);
    action->setEnabled(item.enabled);
    if (item.checked) {
      // Only checked items are made checkable, so unchecked items show no check mark at all.
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
  // The hidden window's system menu has the About item; it is offered here.
  out->addSeparator();
  out->addAction(platform::qt_text(tray::kAboutMenuText))->setData(kAboutItem);
  return out;
}

bool QtTrayShell::track_menu(const tray::TrayMenu& menu, int index, tray::Point at,
                             std::optional<std::uint32_t>& chosen) {
  auto shown = build_menu(menu, index);
  if (!shown) return false;
  // exec blocks in a nested event loop until an action is chosen or the menu is dismissed.
  // Dismissal leaves `chosen` empty but still returns true.
  QAction* action = shown->exec(QPoint(at.x, at.y));
  if (action) {
    const auto command = action->data().toUInt();
    if (command == kAboutItem) {
      // The About item is not a model command, so `chosen` stays empty. It is posted with window_
      // as context, so it runs after track_menu has returned, and it is skipped if window_ is
      // gone.
      QTimer::singleShot(0, &window_, [this] {
        if (model_) model_->system_command(tray::IDM_ABOUTBOX);
      });
    } else {
      chosen = command;
    }
  }
  return true;
}

std::unique_ptr<QDialog> QtTrayShell::build_exit_question(QCheckBox** remove) const {
  auto dialog = std::make_unique<QDialog>();
  const client::ResDialog* res = resources_.dialog(kExitTemplate);
  // Without template 258 the dialog has no buttons and `remove` stays null, so ask_exit can never
  // report dont_start_again.
  if (!res) return dialog;
  dialog->setWindowTitle(platform::qt_text(res->caption));
  platform::TemplateControls controls(*res, *dialog);
  if (auto* ok = controls.get<QPushButton>("ok")) {
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
  }
  if (auto* cancel = controls.get<QPushButton>("cancel"))
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  if (remove) *remove = controls.get<QCheckBox>("remove_from_startup");
  return dialog;
}

tray::ExitAnswer QtTrayShell::ask_exit() {
  QCheckBox* remove = nullptr;
  auto dialog = build_exit_question(&remove);
  const bool ok = dialog->exec() == QDialog::Accepted;
  // The box only counts when OK accepted the question.
  return tray::ExitAnswer{ok, ok && remove && remove->isChecked()};
}

void QtTrayShell::show_about(const applet::AboutBox& box) {
  applet_view::AboutDialog dialog(box, resources_);
  dialog.exec();
}

void QtTrayShell::ended() {
  // The icon is hidden before on_end_ runs, so it is gone even if on_end_ tears down the program.
  tray_.hide();
  if (on_end_) on_end_();
}

}  // namespace tray_view
