#pragma once
// The command line of airmastctl.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace airmastctl {

enum class Command {
  Search, Connect, ChangePassword, Defaults, Reset, Local, Config, Set, Apply, Stations, MacFilter, Firmware, Watch,
  Backup, Restore,
};

enum class FilterAction { List, Add, Delete, Import, Export };

// The MAC filter lists as the command line names them, in the page's order.
inline constexpr const char* kFilterListNames[] = {"allow-range", "allow", "deny-range", "deny"};

struct Options {
  Command command = Command::Search;
  std::string address;  // the device, dotted (all commands but search)
  std::optional<std::string> password;
  std::optional<std::string> new_password;
  std::optional<std::string> own_address;
  bool yes = false;
  bool wait_restart = false;
  bool json = false;  // config and stations: JSON instead of text
  // set: FIELD=VALUE words; apply: the JSON file.
  std::vector<std::string> assignments;
  std::string file;
  int timeout_seconds = 180;
  bool timeout_given = false;
  // watch: end after this many alarm events.
  std::optional<int> events;
  // macfilter: what to do, the list (0..3 as the page numbers them) and the
  // entry or file.
  FilterAction filter_action = FilterAction::List;
  int filter_group = -1;
  std::string filter_argument;
  // firmware: a path, a URL, or "default" for the firmware server's URL.
  std::string firmware_source;
  std::optional<std::string> firmware_server;
  // Many devices at once (backup, restore, set and firmware with TARGETS):
  // the TARGETS word as given (addresses separated by commas, @FILE, or a
  // network to search, A.B.C.0/24), empty for a restore to the addresses its
  // files name; the folder of the files; how many devices at a time; a file
  // of passwords by address or MAC address.
  bool fleet = false;
  std::string targets;
  std::string dir;
  int parallel = 16;
  std::optional<std::string> password_file;
  // New settings for a device outside the own network (command local).
  std::optional<std::string> new_ip, new_mask, new_gateway, new_ssid;
  std::optional<int> new_channel;
};

// TARGETS naming a network to search, "A.B.C.D/24": the network's address
// (host order, last octet zero). The search reaches the /24 of the PC's
// own address, so no other prefix length is taken.
std::optional<std::uint32_t> search_network(const std::string& targets);

// The program's command line, filling `options` as it is parsed (options
// may stand before or after the command). Beyond the parser's own checks, a
// command line whose words do not make sense together is refused as the
// parser refuses, with a CLI::ParseError, so that every refusal is the same
// one line; `options` must outlive the App.
std::unique_ptr<CLI::App> command_line(Options& options);

}  // namespace airmastctl
