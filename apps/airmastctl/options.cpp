#include "apps/airmastctl/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>

#include "platform/net/datagram_socket.h"

namespace airmastctl {

const char* const kUsage =
    "usage: airmastctl [options] <command> [address] [arguments]\n"
    "\n"
    "Manages access points and bridges over their UDP protocol (port 8651).\n"
    "\n"
    "commands:\n"
    "  search               list the devices that answer on the own network\n"
    "                       (--json: as JSON)\n"
    "  connect ADDRESS      connect, log in and read the configuration\n"
    "  passwd ADDRESS       change the device's password (--new)\n"
    "  defaults ADDRESS     set the device to its default values\n"
    "  reset ADDRESS        restart the device\n"
    "  local ADDRESS        search, then connect to ADDRESS from the list; a device\n"
    "                       outside the own network first gets new IP settings\n"
    "                       (--ip, --mask, --gateway, --ssid, --channel)\n"
    "  config ADDRESS       print the device's whole configuration (--json: as JSON)\n"
    "  set ADDRESS FIELD=VALUE...\n"
    "                       change fields through the pages' checks and apply the\n"
    "                       whole configuration, e.g. set 10.0.0.2 SSID=lobby\n"
    "                       \"Default Channel=6\" (field names as config prints them)\n"
    "  apply ADDRESS FILE   apply a configuration saved with config --json\n"
    "  backup TARGETS --dir DIR\n"
    "                       save each device's configuration and station list in\n"
    "                       DIR, one JSON file per device named by its MAC address\n"
    "                       (00-0A-FF-1B-2C-3D.json, as config --json prints it)\n"
    "  restore DIR [TARGETS]\n"
    "                       apply each device's file from DIR, matched by its MAC\n"
    "                       address; without TARGETS, to the addresses the files\n"
    "                       name\n"
    "  set TARGETS FIELD=VALUE...\n"
    "                       the same change on every device\n"
    "  firmware TARGETS FILE|URL|default\n"
    "                       the same upgrade on every device, --parallel at a\n"
    "                       time, each waited for until it is back with its new\n"
    "                       firmware\n"
    "                       TARGETS: addresses separated by commas, @FILE with\n"
    "                       one address a line ('#' starts a comment), or the own\n"
    "                       network as A.B.C.0/24 for the devices its search\n"
    "                       finds; a summary table at the end (--json: as JSON),\n"
    "                       exit 0 only when every device succeeded\n"
    "  stations ADDRESS     list the associated stations (--json: as JSON)\n"
    "  macfilter ADDRESS [list]\n"
    "                       print the four MAC filter lists and whether each is used\n"
    "                       (--json: as JSON)\n"
    "  macfilter ADDRESS add|del LIST ENTRY\n"
    "                       add or remove an entry (AA:BB:CC:DD:EE:FF, a range\n"
    "                       low~high) and apply; add also turns the list on\n"
    "  macfilter ADDRESS import LIST FILE\n"
    "                       replace the list by a .mac file's entries, turn the\n"
    "                       list on and apply (an empty file empties the list)\n"
    "  macfilter ADDRESS export LIST FILE\n"
    "                       write the list to a .mac file\n"
    "                       LIST: allow-range, allow, deny-range or deny\n"
    "  firmware ADDRESS FILE|URL|default\n"
    "                       upgrade the device's firmware from an ELF file, a URL\n"
    "                       (http or https) or the firmware server's file for the\n"
    "                       device; a progress bar on a terminal, lines otherwise\n"
    "  watch ADDRESS        keep the session and print alarm events as they come,\n"
    "                       appending them to the day's report file YYYYMMDD.rpt in\n"
    "                       the settings folder; until interrupted, --timeout or\n"
    "                       --events N (after the N-th event)\n"
    "\n"
    "options:\n"
    "  --password TEXT      the device's password; else $AIRMAST_PASSWORD, else asked\n"
    "  --password-file FILE lines ADDRESS-OR-MAC PASSWORD for many devices; the\n"
    "                       others take the password above\n"
    "  --parallel N         many devices: how many at a time (default 16)\n"
    "  --new TEXT           the new password (passwd); else $AIRMAST_NEW_PASSWORD, else asked\n"
    "  --yes                answer every confirmation with Yes (else asked; No\n"
    "                       without a terminal)\n"
    "  --own-address A      the PC's address to announce (else $KORAL_OWN_ADDRESS,\n"
    "                       else the first address of the host name)\n"
    "  --json               config, stations, search and macfilter list: print JSON\n"
    "  --wait-restart       after reset, passwd, local, set or apply: wait until the\n"
    "                       device is back (at its new address) and its\n"
    "                       configuration read\n"
    "  --timeout SECONDS    give up after this long (default 180; watch: none)\n"
    "  --firmware-server HOST[:PORT]\n"
    "                       the maker's firmware server that firmware ... default\n"
    "                       names (remembered in the settings)\n"
    "  --ip A --mask M --gateway G --ssid S --channel N   settings for local\n"
    "  -h, --help           this text\n"
    "\n"
    "Settings (remembered addresses) live in $AIRMAST_HOME, else\n"
    "$XDG_CONFIG_HOME/airmast, else ~/.config/airmast.\n"
    "Every message box of the program is printed. Exit status: 0 success,\n"
    "1 the device refused or did not answer, 2 wrong usage (unknown fields,\n"
    "values a page does not take, malformed JSON, a FILE that cannot be read:\n"
    "nothing is sent).\n";

namespace {

bool is_address(const std::string& text) {
  std::uint32_t a = 0;
  return platform::parse_ipv4(text, a);
}

bool to_int(const std::string& text, int& out) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

// macfilter ADDRESS [list | add|del LIST ENTRY | import|export LIST FILE]
bool parse_filter(const std::vector<std::string>& words, Options& o, std::string& error) {
  static const std::map<std::string, FilterAction> actions = {
      {"list", FilterAction::List},     {"add", FilterAction::Add},       {"del", FilterAction::Delete},
      {"import", FilterAction::Import}, {"export", FilterAction::Export},
  };
  if (words.size() <= 2) return true;
  const auto action = actions.find(words[2]);
  if (action == actions.end()) {
    error = "macfilter: unknown action " + words[2] + " (list, add, del, import, export)";
    return false;
  }
  o.filter_action = action->second;
  const std::size_t wanted = o.filter_action == FilterAction::List ? 3 : 5;
  if (words.size() != wanted) {
    error = "macfilter " + words[2] + (wanted == 3 ? " takes nothing more" : " needs a LIST and an ENTRY or FILE");
    return false;
  }
  if (wanted == 5) {
    const auto list = std::find(std::begin(kFilterListNames), std::end(kFilterListNames), words[3]);
    if (list == std::end(kFilterListNames)) {
      error = "macfilter: unknown list " + words[3] + " (allow-range, allow, deny-range, deny)";
      return false;
    }
    o.filter_group = static_cast<int>(list - std::begin(kFilterListNames));
    o.filter_argument = words[4];
  }
  return true;
}

bool firmware_source(const std::string& source, Options& o, std::string& error) {
  if (source.size() > 100) {
    error = "the firmware FILE or URL is longer than 100 characters";
    return false;
  }
  o.firmware_source = source;
  return true;
}

// backup TARGETS --dir DIR, restore DIR [TARGETS], set TARGETS FIELD=VALUE...,
// firmware TARGETS FILE|URL|default
ParseResult parse_fleet(const std::vector<std::string>& words, const std::optional<std::string>& dir, Options& o,
                        ParseResult& result) {
  o.fleet = true;
  if (o.command == Command::Backup) {
    if (words.size() != 2 || !dir) {
      result.error = "backup needs TARGETS and --dir DIR";
      return result;
    }
    o.targets = words[1];
    o.dir = *dir;
  } else if (o.command == Command::Restore) {
    if (words.size() < 2 || words.size() > 3 || dir) {
      result.error = "restore needs a DIR and may name TARGETS";
      return result;
    }
    o.dir = words[1];
    if (words.size() == 3) o.targets = words[2];
  } else if (o.command == Command::Firmware) {
    if (words.size() != 3 || dir) {
      result.error = "firmware needs TARGETS and a FILE, URL or \"default\"";
      return result;
    }
    o.targets = words[1];
    if (!firmware_source(words[2], o, result.error)) return result;
  } else {
    if (words.size() < 3 || dir) {
      result.error = "set needs TARGETS and at least one FIELD=VALUE";
      return result;
    }
    o.targets = words[1];
    o.assignments.assign(words.begin() + 2, words.end());
  }
  // A list of addresses is checked here; a file when it is read.
  if (!o.targets.empty() && o.targets[0] != '@' && !search_network(o.targets)) {
    std::size_t at = 0;
    while (at <= o.targets.size()) {
      const std::size_t comma = std::min(o.targets.find(',', at), o.targets.size());
      const std::string one = o.targets.substr(at, comma - at);
      if (!is_address(one)) {
        result.error = (one.find('/') != std::string::npos ? "not a network to search (A.B.C.0/24): "
                                                              : "not an IPv4 address: ") +
                       one;
        return result;
      }
      at = comma + 1;
    }
  }
  if (o.own_address && !is_address(*o.own_address)) {
    result.error = "not an IPv4 address: " + *o.own_address;
    return result;
  }
  result.options = o;
  return result;
}

}  // namespace

std::optional<std::uint32_t> search_network(const std::string& targets) {
  const auto slash = targets.find('/');
  std::uint32_t address = 0;
  if (slash == std::string::npos || targets.substr(slash + 1) != "24" ||
      !platform::parse_ipv4(targets.substr(0, slash), address)) {
    return std::nullopt;
  }
  return address & 0xFFFFFF00u;
}

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult result;
  Options o;
  std::vector<std::string> words;
  const std::map<std::string, std::optional<std::string>*> texts = {
      {"--password", &o.password}, {"--new", &o.new_password}, {"--own-address", &o.own_address},
      {"--ip", &o.new_ip},         {"--mask", &o.new_mask},    {"--gateway", &o.new_gateway},
      {"--ssid", &o.new_ssid},     {"--firmware-server", &o.firmware_server},
      {"--password-file", &o.password_file},
  };
  std::optional<std::string> dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      result.help = true;
      return result;
    }
    if (a == "--yes" || a == "-y") {
      o.yes = true;
      continue;
    }
    if (a == "--json") {
      o.json = true;
      continue;
    }
    if (a == "--wait-restart") {
      o.wait_restart = true;
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) {
        result.error = "option " + a + " needs a value";
        return result;
      }
      const std::string& value = args[++i];
      if (auto it = texts.find(a); it != texts.end()) {
        *it->second = value;
      } else if (a == "--timeout") {
        if (!to_int(value, o.timeout_seconds) || o.timeout_seconds <= 0) {
          result.error = "--timeout needs a number of seconds";
          return result;
        }
        o.timeout_given = true;
      } else if (a == "--dir") {
        dir = value;
      } else if (a == "--parallel") {
        if (!to_int(value, o.parallel) || o.parallel < 1 || o.parallel > 1024) {
          result.error = "--parallel needs a number from 1 to 1024";
          return result;
        }
      } else if (a == "--events") {
        int n = 0;
        if (!to_int(value, n) || n <= 0) {
          result.error = "--events needs a number of events";
          return result;
        }
        o.events = n;
      } else if (a == "--channel") {
        int channel = 0;
        if (!to_int(value, channel) || channel < 1 || channel > 13) {
          result.error = "--channel needs a channel from 1 to 13";
          return result;
        }
        o.new_channel = channel;
      } else {
        result.error = "unknown option " + a;
        return result;
      }
      continue;
    }
    words.push_back(a);
  }
  if (words.empty()) {
    result.error = "no command given";
    return result;
  }
  static const std::map<std::string, Command> commands = {
      {"search", Command::Search},   {"connect", Command::Connect}, {"passwd", Command::ChangePassword},
      {"defaults", Command::Defaults}, {"reset", Command::Reset},   {"local", Command::Local},
      {"config", Command::Config},     {"set", Command::Set},       {"apply", Command::Apply},
      {"stations", Command::Stations}, {"macfilter", Command::MacFilter}, {"firmware", Command::Firmware},
      {"watch", Command::Watch},       {"backup", Command::Backup},   {"restore", Command::Restore},
  };
  const auto c = commands.find(words[0]);
  if (c == commands.end()) {
    result.error = "unknown command " + words[0];
    return result;
  }
  o.command = c->second;
  if (o.command == Command::Backup || o.command == Command::Restore ||
      ((o.command == Command::Set || o.command == Command::Firmware) && words.size() >= 2 &&
       !is_address(words[1]))) {
    return parse_fleet(words, dir, o, result);
  }
  if (dir) {
    result.error = "--dir belongs to backup";
    return result;
  }
  if (o.command == Command::Set) {
    if (words.size() < 3) {
      result.error = "set needs a device address and at least one FIELD=VALUE";
      return result;
    }
    o.assignments.assign(words.begin() + 2, words.end());
    words.resize(2);
  } else if (o.command == Command::MacFilter) {
    if (!parse_filter(words, o, result.error)) return result;
    words.resize(std::min<std::size_t>(words.size(), 2));
  } else if (o.command == Command::Firmware) {
    if (words.size() != 3) {
      result.error = "firmware needs a device address and a FILE, URL or \"default\"";
      return result;
    }
    if (!firmware_source(words[2], o, result.error)) return result;
    words.resize(2);
  } else if (o.command == Command::Apply) {
    if (words.size() != 3) {
      result.error = "apply needs a device address and a file";
      return result;
    }
    o.file = words[2];
    words.resize(2);
  }
  const std::size_t wanted = o.command == Command::Search ? 1 : 2;
  if (words.size() != wanted) {
    result.error = wanted == 1 ? "search takes no address" : words[0] + " needs one device address";
    return result;
  }
  if (wanted == 2) {
    o.address = words[1];
    if (!is_address(o.address)) {
      result.error = "not an IPv4 address: " + o.address;
      return result;
    }
  }
  for (const auto* field : {&o.own_address, &o.new_ip, &o.new_mask, &o.new_gateway}) {
    if (*field && !is_address(**field)) {
      result.error = "not an IPv4 address: " + **field;
      return result;
    }
  }
  result.options = o;
  return result;
}

}  // namespace airmastctl
