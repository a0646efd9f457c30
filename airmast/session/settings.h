#pragma once
// What the manager keeps between runs: the remembered device addresses, the
// address to connect to, the operation waiting for a password check and the
// last local-connection choice, all in its profile file "airmast.INI"; and
// the start-up address an installer may leave in "RUR.INI", which the
// manager only reads.
//
// Both files live in one per-user folder: $AIRMAST_HOME when set, otherwise
// $XDG_CONFIG_HOME/airmast, otherwise ~/.config/airmast.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile/profile_file.h"

namespace airmast {

// The operation that runs once the device has accepted the password.
enum class PendingOperation {
  ApplyConfig = 1,      // send the edited configuration record
  FirmwareUpgrade = 2,  // start the firmware upgrade
  SetDefaults = 4,      // MSG_SET_DEFAULTS_REQ
  Reset = 5,            // MSG_RESET_REQ
  ReadConfig = 6,       // MSG_GET_CONFIG_REQ, then MSG_STATION_LIST_REQ
};

struct LocalConnChoice {
  std::string ssid;
  std::string channel;      // as listed, "1" to "14"
  std::string subnet_mask;  // dotted text
};

class AirmastSettings {
 public:
  static constexpr int kMaxAddresses = 10;

  explicit AirmastSettings(std::filesystem::path folder);

  // The folder the environment names (see above).
  static std::filesystem::path default_folder();

  const std::filesystem::path& folder() const { return folder_; }

  // "IPCNT" as stored (it is not clamped: a hand-edited 12 reads as 12).
  int address_count() const;
  // Entries 1 to "IPCNT", newest first; absent entries read as "".
  std::vector<std::string> remembered_addresses() const;

  // "IP": the address of the device to connect to.
  std::string current_address() const;
  bool set_current_address(const std::string& address);

  // The connect dialog remembers an address unless its list (the stored
  // entries) already holds it, letter case aside; then it becomes "IP".
  bool remember_from_connect_dialog(const std::string& address);
  // The local connection dialog compares exactly, and only with entries 1
  // to 9, so an address that has drifted to entry 10 is added again.
  bool remember_from_local_conn(const std::string& address);
  // The start-up address is put in front without looking, so it may be
  // listed twice.
  bool remember_at_startup(const std::string& address);

  // RUR.INI [COMMUNICATION] "QTV", at most 19 characters; "" when absent.
  std::string startup_address() const;

  // [PASSWD] "TYPE"; nothing for a value that names no operation.
  std::optional<PendingOperation> pending_operation() const;
  bool set_pending_operation(PendingOperation op);

  // [FIRMWARE] "SERVER": the host (and port) of the maker's firmware server
  // that "Default URL" names.
  std::string firmware_server() const;
  bool set_firmware_server(const std::string& host);

  LocalConnChoice local_conn_choice() const;
  bool set_local_conn_choice(const LocalConnChoice& choice);

 private:
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // The writes that put `address` in front of the list as entry 1, moving
  // the others on and keeping at most ten.
  Entries front_entries(const std::string& address) const;
  // Lists `address` unless `known`, and makes it "IP".
  bool remember(const std::string& address, bool known);

  std::filesystem::path folder_;
  // What this session wrote of its own state: the file is shared by every
  // session of the program (and by other runs), so a session reads back its
  // own values and the file only what it held before the session set them.
  std::optional<std::string> current_address_;
  std::optional<PendingOperation> pending_;
  platform::ProfileFile profile_;
  platform::ProfileFile rur_;
};

// The folder the program was started from, ending with a separator; the
// alarm report files are written there.
std::string program_directory();

}  // namespace airmast
