#include "apps/airmastctl/options.h"

#include <charconv>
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
    "  stations ADDRESS     list the associated stations (--json: as JSON)\n"
    "\n"
    "options:\n"
    "  --password TEXT      the device's password; else $AIRMAST_PASSWORD, else asked\n"
    "  --new TEXT           the new password (passwd); else $AIRMAST_NEW_PASSWORD, else asked\n"
    "  --yes                answer every confirmation with Yes (else asked; No\n"
    "                       without a terminal)\n"
    "  --own-address A      the PC's address to announce (else $KORAL_OWN_ADDRESS,\n"
    "                       else the first address of the host name)\n"
    "  --json               config and stations: print JSON\n"
    "  --wait-restart       after reset, passwd, local, set or apply: wait until the\n"
    "                       device is back (at its new address) and its\n"
    "                       configuration read\n"
    "  --timeout SECONDS    give up after this long (default 180)\n"
    "  --ip A --mask M --gateway G --ssid S --channel N   settings for local\n"
    "  -h, --help           this text\n"
    "\n"
    "Settings (remembered addresses) live in $AIRMAST_HOME, else\n"
    "$XDG_CONFIG_HOME/airmast, else ~/.config/airmast.\n"
    "Every message box of the program is printed. Exit status: 0 success,\n"
    "1 the device refused or did not answer, 2 wrong usage (unknown fields,\n"
    "values a page does not take, malformed JSON: nothing is sent).\n";

namespace {

bool is_address(const std::string& text) {
  std::uint32_t a = 0;
  return platform::parse_ipv4(text, a);
}

bool to_int(const std::string& text, int& out) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult result;
  Options o;
  std::vector<std::string> words;
  const std::map<std::string, std::optional<std::string>*> texts = {
      {"--password", &o.password}, {"--new", &o.new_password}, {"--own-address", &o.own_address},
      {"--ip", &o.new_ip},         {"--mask", &o.new_mask},    {"--gateway", &o.new_gateway},
      {"--ssid", &o.new_ssid},
  };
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
      {"stations", Command::Stations},
  };
  const auto c = commands.find(words[0]);
  if (c == commands.end()) {
    result.error = "unknown command " + words[0];
    return result;
  }
  o.command = c->second;
  if (o.command == Command::Set) {
    if (words.size() < 3) {
      result.error = "set needs a device address and at least one FIELD=VALUE";
      return result;
    }
    o.assignments.assign(words.begin() + 2, words.end());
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
