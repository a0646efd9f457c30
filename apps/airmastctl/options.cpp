/*
 * Builds the command-line parser that fills Options. command_line adds the global options, which
 * fallthrough also allows after the command, then one subcommand per kCommands row with its
 * positional words and validators. A final callback, run after all words are read, sets the
 * command, checks combinations, and decides whether set or firmware works on one device or many.
 * Validators return an empty string to accept and a message to refuse; refuse throws so its reason
 * is reported the same way. search_network is also used by the fleet code.
 */
#include "apps/airmastctl/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <utility>

#include "apps/common/command_line.h"
#include "platform/net/datagram_socket.h"

namespace airmastctl {

namespace {

const char* const kDescription = "Manages access points and bridges over their UDP protocol (port 8651).";

const char* const kFooter =
    "The options may stand before or after the command and its words.\n"
    "\n"
    "TARGETS (backup, restore, and set or firmware for many devices): addresses\n"
    "separated by commas, @FILE with one address a line ('#' starts a comment),\n"
    "or the own network as A.B.C.0/24 for the devices its search finds. Devices\n"
    "are handled --parallel at a time; a summary table ends the run (--json: as\n"
    "JSON), exit 0 only when every device succeeded.\n"
    "\n"
    "Settings (remembered addresses) live in $AIRMAST_HOME, else\n"
    "$XDG_CONFIG_HOME/airmast, else ~/.config/airmast.\n"
    "Every message box of the program is printed. Exit status: 0 success,\n"
    "1 the device refused or did not answer, 2 wrong usage (unknown fields,\n"
    "values a page does not take, malformed JSON, a FILE that cannot be read:\n"
    "nothing is sent).";

// One subcommand: the word typed, its Command, its help line and an optional footer (nullptr for
// none).
struct CommandName {
  const char* name;
  Command command;
  const char* description;
  const char* footer;
};

// The final callback maps the chosen subcommand's name back to its Command through this table.
const CommandName kCommands[] = {
    {"search", Command::Search, "List the devices that answer on the own network", nullptr},
    {"connect", Command::Connect, "Connect, log in and read the configuration", nullptr},
    {"passwd", Command::ChangePassword, "Change the device's password (--new)", nullptr},
    {"defaults", Command::Defaults, "Set the device to its default values", nullptr},
    {"reset", Command::Reset, "Restart the device", nullptr},
    {"local", Command::Local, "Search, then connect to ADDRESS from the list",
     "A device outside the own network first gets new IP settings: --ip, --mask,\n"
     "--gateway, --ssid, --channel."},
    {"config", Command::Config, "Print the device's whole configuration", nullptr},
    {"set", Command::Set, "Change fields through the pages' checks and apply the whole configuration",
     "E.g. set 10.0.0.2 SSID=lobby \"Default Channel=6\" (field names as config\n"
     "prints them); with TARGETS the same change on every device."},
    {"apply", Command::Apply, "Apply a configuration saved with config --json", nullptr},
    {"stations", Command::Stations, "List the associated stations", nullptr},
    {"macfilter", Command::MacFilter, "Print or change the four MAC filter lists",
     "ACTION: list (the default: the four lists and whether each is used; --json\n"
     "as JSON); add or del LIST ENTRY (an entry AA:BB:CC:DD:EE:FF or a range\n"
     "low~high, then applied; add also turns the list on); import LIST FILE\n"
     "(replace the list by a .mac file's entries, turn it on and apply; an empty\n"
     "file empties the list); export LIST FILE (write the list to a .mac file)."},
    {"firmware", Command::Firmware, "Upgrade the firmware from an ELF file, a URL or the firmware server",
     "SOURCE: an ELF file, a URL (http or https), or default for the file of the\n"
     "firmware server (--firmware-server) for the device. A progress bar on a\n"
     "terminal, lines otherwise. With TARGETS the same upgrade on every device,\n"
     "each waited for until it is back with its new firmware."},
    {"watch", Command::Watch, "Keep the session and print alarm events as they come",
     "Each event is also appended to the day's report file YYYYMMDD.rpt in the\n"
     "settings folder. Until interrupted, --timeout or --events N."},
    {"backup", Command::Backup, "Save each device's configuration and station list in --dir DIR",
     "One JSON file per device named by its MAC address (00-0A-FF-1B-2C-3D.json,\n"
     "as config --json prints it, with the stations)."},
    {"restore", Command::Restore, "Apply each device's file from DIR, matched by its MAC address",
     "Without TARGETS, to the addresses the files name."},
};

// In FilterAction's order.
const char* const kFilterActions[] = {"list", "add", "del", "import", "export"};

bool is_address(const std::string& text) {
  std::uint32_t a = 0;
  return platform::parse_ipv4(text, a);
}

const CLI::Validator kAddress(
    [](std::string& text) -> std::string { return is_address(text) ? "" : "not an IPv4 address: " + text; },
    "", "address");

// A list of addresses is checked here; a file when it is read.
const CLI::Validator kTargets(
    [](std::string& targets) -> std::string {
      if ((!targets.empty() && targets[0] == '@') || search_network(targets)) return {};
      // at <= size also tests the empty piece after a trailing comma. For "a,b": the first piece
      // "a" ends at 1, at becomes 2; then comma is clamped to 3, the piece is "b", and at becomes
      // 4, which ends the loop.
      for (std::size_t at = 0; at <= targets.size();) {
        const std::size_t comma = std::min(targets.find(',', at), targets.size());
        const std::string one = targets.substr(at, comma - at);
        if (!is_address(one)) {
          return (one.find('/') != std::string::npos ? "not a network to search (A.B.C.0/24): "
                                                      : "not an IPv4 address: ") +
                 one;
        }
        at = comma + 1;
      }
      return {};
    },
    "", "targets");

const CLI::Validator kPositive(
    [](std::string& text) -> std::string {
      int n = 0;
      // The whole text must be a decimal int above 0: "10s", "0" and a value beyond int are all
      // refused.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      return ec == std::errc() && end == text.data() + text.size() && n > 0 ? "" : "not a number above 0: " + text;
    },
    "", "positive");

const CLI::Validator kFirmwareSource(
    [](std::string& source) -> std::string {
      return source.size() > 100 ? "the firmware FILE or URL is longer than 100 characters" : "";
    },
    "", "source");

// The words of macfilter that name things, kept until they are checked
// together.
struct FilterWords {
  std::string action;
  std::string list;
  // Kept so the final callback can tell whether ENTRY|FILE was given.
  CLI::Option* argument = nullptr;
};

// Thrown from the parse, the reason reaches the user as every refusal of
// the parser does.
[[noreturn]] void refuse(const std::string& why) { throw CLI::ValidationError(why); }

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

// The returned app and its final callback write into o by reference, so o must outlive parsing.
std::unique_ptr<CLI::App> command_line(Options& o) {
  auto app = koral_cli::make_app("airmastctl", kDescription);
  app->add_option("--password", o.password, "The device's password; else $AIRMAST_PASSWORD, else asked")
      ->type_name("TEXT");
  app->add_option("--password-file", o.password_file,
                  "Lines ADDRESS-OR-MAC PASSWORD for many devices; the others take the password above")
      ->type_name("FILE");
  app->add_option("--parallel", o.parallel, "Many devices: how many at a time, 1 to 1024 (default 16)")
      ->type_name("N")
      ->check(CLI::Range(1, 1024).description(""));
  app->add_option("--new", o.new_password, "The new password (passwd); else $AIRMAST_NEW_PASSWORD, else asked")
      ->type_name("TEXT");
  app->add_flag("-y,--yes", o.yes, "Answer every confirmation with Yes (else asked; No without a terminal)");
  app->add_option("--own-address", o.own_address,
                  "The PC's address to announce (else $KORAL_OWN_ADDRESS, else the first address of the host name)")
      ->type_name("A.B.C.D")
      ->check(kAddress);
  app->add_flag("--json", o.json, "search, config, stations, macfilter list, and the summary of many devices: as JSON");
  app->add_flag("--wait-restart", o.wait_restart,
                "After reset, passwd, local, set or apply: wait until the device is back (at its new address) and "
                "its configuration read");
  // Kept so the final callback can tell a given --timeout from its default.
  auto* timeout = app->add_option("--timeout", o.timeout_seconds, "Give up after this long (default 180; watch: none)")
                      ->type_name("SECONDS")
                      ->check(kPositive);
  app->add_option("--events", o.events, "watch: end after the N-th alarm event")
      ->type_name("N")
      ->check(kPositive);
  auto* dir = app->add_option("--dir", o.dir, "backup: the folder of the files")->type_name("DIR");
  app->add_option("--firmware-server", o.firmware_server,
                  "The maker's firmware server that firmware ... default names (remembered in the settings)")
      ->type_name("HOST[:PORT]");
  app->add_option("--ip", o.new_ip, "local: the device's new address")->type_name("A.B.C.D")->check(kAddress);
  app->add_option("--mask", o.new_mask, "local: its new subnet mask")->type_name("A.B.C.D")->check(kAddress);
  app->add_option("--gateway", o.new_gateway, "local: its new gateway")->type_name("A.B.C.D")->check(kAddress);
  app->add_option("--ssid", o.new_ssid, "local: its new SSID")->type_name("TEXT");
  app->add_option("--channel", o.new_channel, "local: its new channel, 1 to 13")->type_name("N")->check(CLI::Range(1, 13).description(""));
  // The options above may follow the command too.
  app->fallthrough();

  // Shared with the final callback, which still needs the macfilter words after command_line
  // returns.
  const auto words = std::make_shared<FilterWords>();
  for (const CommandName& c : kCommands) {
    auto* sub = app->add_subcommand(c.name, c.description);
    if (c.footer) sub->footer(c.footer);
    // search takes no words; set and firmware need TARGETS; backup needs TARGETS; restore needs
    // DIR and takes optional TARGETS; apply and macfilter have their own words; every other
    // command takes one ADDRESS.
    switch (c.command) {
      case Command::Search:
        break;
      case Command::Set:
        sub->add_option("TARGETS", o.targets, "A device's address, or TARGETS: addresses, @FILE or A.B.C.0/24")->required()->check(kTargets);
        sub->add_option("FIELD=VALUE", o.assignments)->required();
        break;
      case Command::Firmware:
        sub->add_option("TARGETS", o.targets, "A device's address, or TARGETS: addresses, @FILE or A.B.C.0/24")->required()->check(kTargets);
        sub->add_option("SOURCE", o.firmware_source, "FILE, URL or default")
            ->type_name("FILE|URL|default")
            ->required()
            ->check(kFirmwareSource);
        break;
      case Command::Backup:
        sub->add_option("TARGETS", o.targets, "Addresses, @FILE or A.B.C.0/24")->required()->check(kTargets);
        break;
      case Command::Restore:
        sub->add_option("DIR", o.dir, "The folder backup wrote")->required();
        sub->add_option("TARGETS", o.targets, "Addresses, @FILE or A.B.C.0/24")->check(kTargets);
        break;
      case Command::Apply:
        sub->add_option("ADDRESS", o.address)->type_name("A.B.C.D")->required()->check(kAddress);
        sub->add_option("FILE", o.file, "What config --json printed ('-': standard input)")->required();
        break;
      case Command::MacFilter:
        sub->add_option("ADDRESS", o.address)->type_name("A.B.C.D")->required()->check(kAddress);
        // ACTION and LIST are optional, but when given they must be one of the listed names.
        sub->add_option("ACTION", words->action)
            ->check(CLI::IsMember(std::vector<std::string>(std::begin(kFilterActions), std::end(kFilterActions))));
        sub->add_option("LIST", words->list)
            ->check(
                CLI::IsMember(std::vector<std::string>(std::begin(kFilterListNames), std::end(kFilterListNames))));
        words->argument = sub->add_option("ENTRY|FILE", o.filter_argument);
        break;
      default:
        sub->add_option("ADDRESS", o.address)->type_name("A.B.C.D")->required()->check(kAddress);
    }
  }
  // At most one command; a word no command takes is refused as not expected.
  app->require_subcommand(0, 1);
  app->footer(kFooter);

  // What the words mean together, once all are read.
  app->final_callback([&o, top = app.get(), timeout, dir, words] {
    const auto chosen = top->get_subcommands();
    if (chosen.empty()) {
      refuse("no command: give search, connect, passwd, defaults, reset, local, config, set, apply, stations, "
             "macfilter, firmware, watch, backup or restore");
    }
    const std::string name = chosen.front()->get_name();
    // The chosen name came from kCommands, so find_if always finds its row.
    o.command = std::find_if(std::begin(kCommands), std::end(kCommands),
                             [&name](const CommandName& c) { return name == c.name; })
                    ->command;
    o.timeout_given = timeout->count() > 0;
    // restore fills o.dir from its DIR word, not --dir, so --dir is refused for every command but
    // backup.
    if (dir->count() > 0 && o.command != Command::Backup) refuse("--dir belongs to backup");
    switch (o.command) {
      case Command::Backup:
        if (dir->count() == 0) refuse("backup needs TARGETS and --dir DIR");
        o.fleet = true;
        break;
      case Command::Restore:
        o.fleet = true;
        break;
      case Command::Set:
      case Command::Firmware:
        // One address is the one-device command; anything else many devices.
        o.fleet = !is_address(o.targets);
        if (!o.fleet) o.address = std::exchange(o.targets, {});
        break;
      case Command::MacFilter: {
        // With no ACTION, filter_action keeps its default.
        if (words->action.empty()) break;
        const auto action = std::find(std::begin(kFilterActions), std::end(kFilterActions), words->action);
        // IsMember already ensured the word is in kFilterActions, and its index converts to
        // FilterAction because both share one order.
        o.filter_action = static_cast<FilterAction>(action - std::begin(kFilterActions));
        if (o.filter_action == FilterAction::List) {
          if (!words->list.empty()) refuse("macfilter list takes nothing more");
        } else {
          // Positional words fill in order, so an ENTRY|FILE implies a LIST was read, and
          // filter_group becomes that LIST's index in kFilterListNames.
          if (words->argument->count() == 0) {
            refuse("macfilter " + words->action + " needs a LIST and an ENTRY or FILE");
          }
          o.filter_group = static_cast<int>(
              std::find(std::begin(kFilterListNames), std::end(kFilterListNames), words->list) -
              std::begin(kFilterListNames));
        }
        break;
      }
      default:
        break;
    }
  });
  return app;
}

}  // namespace airmastctl
