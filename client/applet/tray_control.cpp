/*
 * Launches or stops the tray program through the injected starter, with the program command and
 * "START" or "STOP", and keeps two start-up records in step with it: a value under kRunKey in the
 * local-machine registry root, and a desktop entry file in the autostart directory.
 * from_environment picks the command and directory from the environment, while the constructor
 * takes them directly so a caller can pass its own starter. start writes both records; stop and
 * remove_entries delete them.
 */
#include "client/applet/tray_control.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/system/process.h"

namespace applet {

TrayControl::TrayControl(client::RegistryHelpers& registry, Starter starter, std::string program,
                         std::filesystem::path autostart_dir)
    : registry_(registry), starter_(std::move(starter)), program_(std::move(program)),
      autostart_dir_(std::move(autostart_dir)) {}

TrayControl TrayControl::from_environment(client::RegistryHelpers& registry) {
  std::string program = "koralsta";
  // An empty variable counts as unset. For example, with XDG_CONFIG_HOME unset and HOME=/home/u,
  // the directory is /home/u/.config/autostart.
  if (const char* p = std::getenv("KORAL_TRAY_PROGRAM"); p && *p) program = p;
  std::filesystem::path config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) config = x;
  else if (const char* home = std::getenv("HOME"); home && *home) config = std::filesystem::path(home) / ".config";
  else config = std::filesystem::temp_directory_path();
  return TrayControl(registry, platform::start_process, program, config / "autostart");
}

bool TrayControl::start() {
  // The launch result is kept but does not stop the records being written.
  const bool started = starter_({program_, "START"});
  bool ok = registry_.write_text(platform::RegRoot::LocalMachine, kRunKey, kTrayRunValue, kTrayRunValue);
  std::error_code ec;
  // The error is ignored here: if the directory cannot be made, opening the file fails and the
  // stream check below makes start return false.
  std::filesystem::create_directories(autostart_dir_, ec);
  std::ofstream desktop(autostart_file());
  desktop << "[Desktop Entry]\nType=Application\nName=Quillon Wireless Status\nExec=" << program_
          << " START\nX-GNOME-Autostart-enabled=true\n";
  ok = ok && static_cast<bool>(desktop);
  return started && ok;
}

bool TrayControl::stop() {
  const bool started = starter_({program_, "STOP"});
  // Failures to delete are not reported, so the result reflects only the STOP launch.
  remove_entries();
  return started;
}

void TrayControl::remove_entries() {
  registry_.registry().delete_value(platform::RegRoot::LocalMachine, kRunKey, kTrayRunValue);
  std::error_code ec;
  // The error_code overload keeps a missing file from throwing.
  std::filesystem::remove(autostart_file(), ec);
}

}  // namespace applet
