#pragma once
// KORALSTA in a window session: the notification icon as a QSystemTrayIcon
// with the KORALRES icons and tip, the menus drawn from the model's menu,
// the exit question from template 258 and the About box from template 990.
// Clicks on the icon go to the model as the mouse messages it knows; what
// they do is the model's business.

#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

#include "client/common/resources.h"
#include "client/tray/tray_ports.h"

class QCheckBox;
class QDialog;
class QMenu;

namespace tray {
class TrayWindow;
}

namespace tray_view {

class QtTrayShell final : public tray::TrayShell {
 public:
  explicit QtTrayShell(const client::Resources& resources);
  ~QtTrayShell() override;

  // Forwards the icon's clicks to `window`; `on_end` runs when it ends.
  void attach(tray::TrayWindow& window, std::function<void()> on_end);

  // The sub-menu `index` as it would show now, with the window's own About
  // item at its end; the chosen action's data is its command.
  std::unique_ptr<QMenu> build_menu(const tray::TrayMenu& menu, int index) const;
  // The exit question's dialog; `remove` gets its check box.
  std::unique_ptr<QDialog> build_exit_question(QCheckBox** remove) const;
  QSystemTrayIcon& icon() { return tray_; }
  QWidget& window() { return window_; }

  bool add_icon(std::uint32_t icon, std::string_view tip) override;
  bool modify_icon(std::uint32_t icon, std::string_view tip) override;
  void delete_icon() override;
  void radio_shown(bool) override {}
  void set_window(std::string_view title, std::uint32_t icon) override;
  // The main window is never shown: a tray program has none to show.
  void show_window(bool) override {}
  void bring_forward() override {}
  platform::ScreenSize screen() override;
  tray::Point cursor() override;
  bool ctrl_and_shift_held() override;
  void beep() override;
  bool track_menu(const tray::TrayMenu& menu, int index, tray::Point at,
                  std::optional<std::uint32_t>& chosen) override;
  tray::ExitAnswer ask_exit() override;
  void show_about(const applet::AboutBox& box) override;
  void ended() override;

 private:
  void show(std::uint32_t icon, std::string_view tip);
  void activated(QSystemTrayIcon::ActivationReason reason);

  const client::Resources& resources_;
  QWidget window_;
  QSystemTrayIcon tray_;
  tray::TrayWindow* model_ = nullptr;
  std::function<void()> on_end_;
};

}  // namespace tray_view
