#pragma once
// What the tray's model drives and asks outside itself: the notification
// area and the hidden main window (a view: the system tray in a window
// session, lines on a terminal, a recording in tests), and the applet
// library whose Configure opens the settings sheet on a page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/applet/config_sheet.h"
#include "client/tray/tray_menu.h"
#include "platform/system/screen.h"

namespace tray {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct ExitAnswer {
  bool ok = false;
  bool dont_start_again = false;  // the check box of the question
};

class TrayShell {
 public:
  virtual ~TrayShell() = default;

  // The notification icon (id 512): added, changed, deleted. `icon` is a
  // KORALRES icon id. False when the notification area refused.
  virtual bool add_icon(std::uint32_t icon, std::string_view tip) = 0;
  virtual bool modify_icon(std::uint32_t icon, std::string_view tip) = 0;
  virtual void delete_icon() = 0;
  // The radio state the tray now shows, told at the first icon update and
  // at every change.
  virtual void radio_shown(bool on) = 0;

  // The hidden main window: its title and icon, shown or hidden, brought
  // to the foreground.
  virtual void set_window(std::string_view title, std::uint32_t icon) = 0;
  virtual void show_window(bool shown) = 0;
  virtual void bring_forward() = 0;

  virtual platform::ScreenSize screen() = 0;
  virtual Point cursor() = 0;
  virtual bool ctrl_and_shift_held() = 0;
  virtual void beep() = 0;

  // Shows sub-menu `index` at `at` until the user chooses or dismisses it.
  // False when it could not be shown; the chosen command, if any, in
  // `chosen`.
  virtual bool track_menu(const TrayMenu& menu, int index, Point at, std::optional<std::uint32_t>& chosen) = 0;
  // The exit question (template 258).
  virtual ExitAnswer ask_exit() = 0;
  // The About dialog (template 990).
  virtual void show_about(const applet::AboutBox& box) = 0;
  // The main window ended: the program leaves its loop.
  virtual void ended() = 0;
};

// KORALCFG as the tray uses it: loaded for one opening, Configure called,
// freed again.
class AppletLibrary {
 public:
  virtual ~AppletLibrary() = default;
  // The library and its Configure; false when either is missing.
  virtual bool load() = 0;
  // Configure(action, {description, instance, word}, &status).
  virtual int configure(int action, const std::string& description, const std::string& instance,
                        const std::string& word) = 0;
  virtual void unload() = 0;
};

}  // namespace tray
