#pragma once
// The tray program's main window, which never shows itself: it holds the
// notification icon and the menu, polls the adapter once a second and shows
// its link quality as the icon and its tip (the status monitor), keeps the
// radio state in step with the driver and the registry, turns mouse actions
// on the icon into menus and applet openings, and answers the registered
// messages "KORALSTA.EXE STOP", "KORALSTA.EXE START" and "TaskbarCreated".
//
// Single-threaded: everything runs from the loop. An applet opening runs
// the settings sheet inside the call, while the loop goes on dispatching
// (the poll, the icon's mouse messages); a second opening meanwhile brings
// the open sheet forward instead. The window's part is in tray_window.cpp,
// the status monitor's in status_monitor.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/applet/device_access.h"
#include "client/common/registry_helpers.h"
#include "client/common/resources.h"
#include "client/tray/bounded_device.h"
#include "client/tray/service_check.h"
#include "client/tray/start_up.h"
#include "client/tray/tray_menu.h"
#include "client/tray/tray_ports.h"
#include "platform/loop/loop.h"
#include "platform/system/window_messages.h"

namespace tray {

inline constexpr const char* kTaskbarCreated = "TaskbarCreated";
inline constexpr const char* kPopupMessage = "KORALCFG.CPL POPUP";
inline constexpr const char* kStatusCaption = "Quillon Wireless Status";
inline constexpr const char* kEnableRadio = "EnableRadio";

// Menu commands.
enum : std::uint32_t {
  ID_CONFIGURE = 32768,
  ID_EXIT = 32769,
  ID_EXIT_ASK = 32772,
  ID_STATUS = 32773,
  ID_ABOUT = 32774,
  ID_RADIO_ON = 32778,
  ID_RADIO_OFF = 32779,
  ID_WEP = 32782,
};
// The window's system menu item for the About dialog, and its text.
inline constexpr unsigned IDM_ABOUTBOX = 2448;
inline constexpr const char* kAboutMenuText = "&About KORALSTA...";

// Resources.
inline constexpr std::uint32_t IDI_PROGRAM = 128;
inline constexpr std::uint32_t IDR_TRAY_MENU = 129;
inline constexpr std::uint32_t IDS_TITLE_TALL = 16389;
inline constexpr std::uint32_t IDS_TITLE = 16392;

// The icon's callback codes: the mouse messages, and the two the tray
// posts itself.
enum : std::uint32_t {
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_USER = 0x0400,
  kSingleClick = WM_USER + 101,
  kLongPress = WM_USER + 102,
};

inline constexpr platform::Duration kPollPeriod = std::chrono::milliseconds(1000);
inline constexpr platform::Duration kClickTime = std::chrono::milliseconds(500);
// Polls that miss the adapter before the icon goes.
inline constexpr int kMissesBeforeRemoval = 3;

struct TrayServices {
  platform::Loop& loop;
  applet::DeviceAccess& device;
  client::RegistryHelpers& registry;
  const client::Resources& resources;
  TrayShell& shell;
  AppletLibrary& applet;
  // The "Run" value and the autostart entry go (the exit question's box).
  std::function<void()> remove_startup_entries;
  ServiceState service_state;
  Broadcast broadcast;
};

class TrayWindow {
 public:
  TrayWindow(TrayServices services, CommandLine line);
  ~TrayWindow();
  TrayWindow(const TrayWindow&) = delete;
  TrayWindow& operator=(const TrayWindow&) = delete;

  // The dialog starts: radio and managed state, resources, title, poll
  // timer. False when a resource is missing: the tray beeped and stays
  // without icon or timer (it still answers its messages).
  bool start();
  // The window's first activation hides it.
  void activated();

  // A menu command (WM_COMMAND).
  void command(std::uint32_t id);
  // A command of the window's system menu; false for those it does not take.
  bool system_command(unsigned id);
  // The notification icon's callback with its code.
  void icon_message(std::uint32_t code);
  // A registered message broadcast to the program's windows.
  void message(std::string_view name);
  // Ends the program: timers stop, the icon goes, the shell is told.
  void end();

  // What the window holds, for views and tests.
  bool ended() const { return ended_; }
  bool icon_present() const { return icon_present_; }
  int quality() const { return quality_; }
  bool radio_wanted() const { return radio_wanted_; }
  bool managed() const { return managed_here_; }
  int missed_polls() const { return missed_polls_; }
  int pressed() const { return pressed_; }
  int applet_open_count() const { return applet_open_count_; }
  std::optional<int> extended_menu() const { return extended_menu_; }
  const std::string& title() const { return title_; }
  std::uint32_t current_icon() const { return current_icon_; }
  const std::string& current_tip() const { return shown_tip_; }
  const TrayMenu& menu() const { return menu_; }
  bool polling() const { return poll_timer_ != 0; }
  static applet::AboutBox about_box();

 private:
  enum PageFlag : unsigned { kConfigurePage = 1, kStatusPage = 2, kAboutPage = 4, kWepPage = 8 };

  // --- the window (tray_window.cpp)
  void open_applet();
  void open_page(PageFlag flag);
  void set_radio(bool on);
  void pop_up_menu();
  void check_radio_items(int index);
  void gray_managed_items(int index);
  // The parameters key of the adapter, as MacFindFirstMatchEx names it; empty when none.
  std::string find_parameters();
  void post(std::function<void()> action);

  // --- the status monitor (status_monitor.cpp)
  // An adapter found and opened by the poll, which the icon update that
  // follows it asks too before it is closed.
  struct OpenAdapter {
    std::string name;
    std::string parameters;
    std::uint32_t cookie = 0;
    int handle = -1;
  };
  void poll();
  void update_icon(const OpenAdapter* open = nullptr);
  void add_icon(const OpenAdapter* open = nullptr);
  // "EnableRadio" under `parameters` becomes `value`, unless it is known to be so.
  void store_radio(const std::string& parameters, long value);
  void remove_icon();
  void start_poll_timer();
  void click_timer_expired();
  void button_down(bool right);
  void double_click();
  void single_click();
  bool near_click_point() const;
  bool check_managed();

  TrayServices s_;
  BoundedDevice device_;
  CommandLine line_;
  std::unique_ptr<platform::MessageWindow> window_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  TrayMenu menu_;
  bool resources_ok_ = false;
  bool ended_ = false;
  bool activated_once_ = false;
  bool ticked_once_ = false;
  std::string title_;
  std::optional<int> extended_menu_;
  int menu_to_show_ = 0;
  bool radio_wanted_ = true;
  std::optional<bool> radio_reported_;
  // What "EnableRadio" holds, as last read or written here, and where.
  std::optional<std::pair<std::string, long>> stored_radio_;
  bool managed_here_ = true;
  unsigned pending_pages_ = 0;
  int applet_open_count_ = 0;
  platform::TimerId poll_timer_ = 0;
  platform::TimerId click_timer_ = 0;
  Point click_point_;

  // the status monitor's state
  bool icon_present_ = false;
  int quality_ = -1;
  std::uint32_t current_icon_ = IDI_PROGRAM;
  std::optional<std::uint32_t> shown_icon_;
  int shown_quality_ = -2;
  std::uint32_t shown_tip_id_ = 0;
  std::string shown_tip_;
  int missed_polls_ = 0;
  int pressed_ = 0;
  bool right_button_ = false;
  bool double_clicked_ = false;
  bool menu_showing_ = false;
  bool polling_now_ = false;
};

}  // namespace tray
