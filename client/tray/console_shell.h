#pragma once
// The tray on a terminal, over ssh, in scripts and tests: each change of the
// icon, its tip and the radio is one line on the output, menus and dialogs
// are written out, and commands come one a line from the input:
//   click, right-click, double-click, long-press   the mouse on the icon
//   configure, status, about, wep                  the menu's pages
//   radio on, radio off, exit, remove              the menu's other commands
//   about-tray                                     the window's About box
//   <number>                                       any menu command by its id
// The end of the input leaves the tray running; "exit", "KORALSTA STOP" or a
// signal ends it.

#include <cstdio>
#include <functional>
#include <string>

#include "client/tray/tray_ports.h"
#include "platform/loop/loop.h"

namespace tray {

class TrayWindow;

class ConsoleShell final : public TrayShell {
 public:
  explicit ConsoleShell(std::FILE* output = stdout) : output_(output) {}
  ~ConsoleShell() override;

  // Takes commands from `input_fd` for `window` (when the input can be
  // watched: a terminal, a pipe or a socket); `on_end` runs when the window ends.
  void attach(platform::Loop& loop, TrayWindow& window, std::function<void()> on_end, int input_fd = 0);
  // One command line as typed; false when it is not a command.
  bool run_command(const std::string& line);

  bool add_icon(std::uint32_t icon, std::string_view tip) override;
  bool modify_icon(std::uint32_t icon, std::string_view tip) override;
  void delete_icon() override;
  void radio_shown(bool on) override;
  void set_window(std::string_view, std::uint32_t) override {}
  void show_window(bool) override {}
  void bring_forward() override {}
  platform::ScreenSize screen() override;
  Point cursor() override { return {}; }
  bool ctrl_and_shift_held() override { return false; }
  void beep() override;
  bool track_menu(const TrayMenu& menu, int index, Point at, std::optional<std::uint32_t>& chosen) override;
  ExitAnswer ask_exit() override;
  void show_about(const applet::AboutBox& box) override;
  void ended() override;

 private:
  void line(const std::string& text);
  void readable();

  std::FILE* output_;
  platform::Loop* loop_ = nullptr;
  TrayWindow* window_ = nullptr;
  std::function<void()> on_end_;
  int input_fd_ = -1;
  platform::WatchId watch_ = 0;
  std::string pending_;
  std::string last_icon_line_;
};

}  // namespace tray
