#include "airmast/session/dlg_commands.h"

#include "airmast/session/skin.h"

namespace airmast {

bool command_allowed(DlgCommand command, SessionState state) {
  const bool loaded = state == SessionState::Loaded;
  switch (command) {
    case DlgCommand::Connect:
    case DlgCommand::Search: return !loaded;
    case DlgCommand::Disconnect:
    case DlgCommand::SetDefaults:
    case DlgCommand::Reset:
    case DlgCommand::ChangePassword:
    case DlgCommand::Apply:
    case DlgCommand::RefreshStations:
    case DlgCommand::ShowAlarms: return loaded;
    case DlgCommand::About:
    case DlgCommand::Minimise:
    case DlgCommand::Exit: return true;
  }
  return false;
}

std::optional<DlgCommand> command_for_hotspot(int hotspot) {
  switch (hotspot) {
    case kConnect: return DlgCommand::Connect;
    case kDisconnect: return DlgCommand::Disconnect;
    case kSearch: return DlgCommand::Search;
    case kDefaultValue: return DlgCommand::SetDefaults;
    case kReset: return DlgCommand::Reset;
    case kChangePassword: return DlgCommand::ChangePassword;
    case kAbout: return DlgCommand::About;
    case kExit:
    case kClose: return DlgCommand::Exit;
    case kMinimise: return DlgCommand::Minimise;
    case kAlarmIndicator: return DlgCommand::ShowAlarms;
    default: return std::nullopt;
  }
}

}  // namespace airmast
