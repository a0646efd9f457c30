#pragma once
// The applet's application object: what the Control Panel (CPlApplet) and
// installers or the tray program (Configure) call. It finds the adapter,
// opens the sheet through a presenter (the window front end, or a console
// one) and starts and stops the tray program.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/applet/config_sheet.h"
#include "client/applet/tray_control.h"

namespace applet {

// Control Panel messages.
enum : std::uint32_t {
  CPL_INIT = 1,
  CPL_GETCOUNT = 2,
  CPL_INQUIRE = 3,
  CPL_SELECT = 4,
  CPL_DBLCLK = 5,
  CPL_STOP = 6,
  CPL_EXIT = 7,
  CPL_NEWINQUIRE = 8,
  CPL_STARTWPARMS = 9,
  CPL_SETUP = 200,
};

inline constexpr std::uint32_t kAppletIconId = 128;
inline constexpr std::uint32_t kAppletNameId = 16389;
inline constexpr std::uint32_t kAppletInfoId = 16392;
inline constexpr const char* kHelpFile = "KORALCFG.hlp";

// What CPL_INQUIRE fills.
struct CplInfo {
  std::int32_t icon;
  std::int32_t name;
  std::int32_t info;
  std::intptr_t data;
};

// What CPL_NEWINQUIRE fills: 244 bytes as the Control Panel lays them out
// (size, flags, help context, data, icon handle, name[32], info[64],
// help file[128]).
struct NewCplInfo {
  std::uint32_t size;
  std::uint32_t flags;
  std::uint32_t help_context;
  std::uint32_t data;
  std::uint32_t icon;
  char name[32];
  char info[64];
  char help_file[128];
};
static_assert(sizeof(NewCplInfo) == 244);

// Configure's request record: three texts, owned by the caller.
struct ConfigureRequest {
  const char* description;
  const char* instance_name;
  const char* command_word;
};

inline constexpr const char* STATUS_SUCCESSFUL = "STATUS_SUCCESSFUL";
inline constexpr const char* STATUS_USERCANCEL = "STATUS_USERCANCEL";
inline constexpr const char* STATUS_FAILED = "STATUS_FAILED";

// The front end that runs a sheet: its loop, the screen's shape, its
// message boxes, and the modal run itself.
class SheetPresenter {
 public:
  virtual ~SheetPresenter() = default;
  virtual platform::Loop& loop() = 0;
  virtual Orientation orientation() = 0;
  virtual platform::MessageBox& messages() = 0;
  // Shows the sheet and returns when the user ends it (the presenter calls
  // sheet.end() as the user's OK or Cancel asks).
  virtual SheetResult run(ConfigSheet& sheet) = 0;
};

struct AppletServices {
  client::RegistryHelpers& registry;
  DeviceAccess& device;
  SheetPresenter& presenter;
  TrayControl& tray;
  const client::Resources& resources;
};

class Applet {
 public:
  explicit Applet(AppletServices services) : s_(services) {}

  std::intptr_t cpl_applet(std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
  // Returns 0 or 1 and points `status` at one of the STATUS_ texts.
  int configure(int action, const ConfigureRequest* request, const char** status);

  bool from_control_panel() const { return from_control_panel_; }
  const std::string& help_file() const { return help_file_; }
  // Sheets run so far, and the last sheet's start page (for tests and the host).
  int sheets_run() const { return sheets_run_; }
  // Whether the adapter search of the last entry found an adapter.
  bool adapter_found() const { return adapter_found_; }

 private:
  // Search, then the sheet unless `silent`. The sheet's result, or nullopt
  // when none ran.
  std::optional<SheetResult> search_and_run(const std::string& description, const std::string& instance,
                                            bool install);

  AppletServices s_;
  bool from_control_panel_ = false;
  int action_ = 0;
  std::string command_word_;
  std::string wanted_description_;
  std::string help_file_;
  int sheets_run_ = 0;
  bool adapter_found_ = false;
};

}  // namespace applet
