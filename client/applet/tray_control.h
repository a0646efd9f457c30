#pragma once
// Starting and stopping the tray program for the applet: its command with
// "START" or "STOP", its entry in the machine's "Run" key, and on Linux an
// XDG autostart entry beside it, as desktop users expect.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/common/registry_helpers.h"

namespace applet {

inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kTrayRunValue = "KORALSTA.EXE";

class TrayControl {
 public:
  using Starter = std::function<bool(const std::vector<std::string>& argv)>;

  // `program`: the tray program's command ($KORAL_TRAY_PROGRAM, else
  // "koralsta"); `autostart_dir`: $XDG_CONFIG_HOME/autostart or
  // ~/.config/autostart.
  TrayControl(client::RegistryHelpers& registry, Starter starter, std::string program,
              std::filesystem::path autostart_dir);
  static TrayControl from_environment(client::RegistryHelpers& registry);

  // "PROGRAM START", then the "Run" value and the autostart entry.
  bool start();
  // "PROGRAM STOP", then both entries go. Neither waits for the program.
  bool stop();
  // Both entries go, the program is left alone: the tray program itself
  // does this when its user asks it not to start again.
  void remove_entries();

  std::filesystem::path autostart_file() const { return autostart_dir_ / "koralsta.desktop"; }

 private:
  client::RegistryHelpers& registry_;
  Starter starter_;
  std::string program_;
  std::filesystem::path autostart_dir_;
};

}  // namespace applet
