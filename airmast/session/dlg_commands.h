#pragma once
// What a front end may ask of the main dialog, and when: the gate every
// command passes, whether it comes from a hotspot, a view or the shell.

#include <optional>

namespace airmast {

enum class DlgCommand {
  Connect,         // shows the connect dialog
  Disconnect,      // asks, then ends the session
  Search,
  SetDefaults,     // asks, then the password, then MSG_SET_DEFAULTS_REQ
  Reset,           // asks, then the password, then MSG_RESET_REQ
  ChangePassword,  // shows the password change dialog
  Apply,           // the pages' checks, the password, then the whole record from the pages
  RefreshStations,
  ShowAlarms,
  About,
  Minimise,
  Exit,
};

enum class SessionState {
  Idle,
  Connecting,      // the connect flow with its attempts
  RestartWaiting,  // waiting for the device to come back after a restart
  Searching,
  Open,            // the device named this PC as its holder
  Loaded,          // and its configuration record arrived
};

// Whether `state` allows `command`, busy or not: opening a session needs
// none loaded, working on a device needs its configuration.
bool command_allowed(DlgCommand command, SessionState state);

// The command a hotspot of the skin stands for; tabs stand for none.
std::optional<DlgCommand> command_for_hotspot(int hotspot);

}  // namespace airmast
