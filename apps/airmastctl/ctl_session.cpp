/*
 * Runs one airmastctl command against one device by standing in for every window, dialog and
 * prompt that the device's session and page models expect, and answering them from the
 * command-line options instead of a person. A Session owns the whole chain, built in the order its
 * members are declared: own address, settings, socket, pages, session dialog, HTTP download,
 * firmware link and firmware page. Each later member is handed references to the earlier ones.
 * Control runs as prepare() (all checks made before any traffic), then start() (search or
 * connect), then model events, each posted back onto the loop, until finish() records the one
 * result. DeviceRun wraps a Session for callers, and run_command drives a single run on the event
 * loop with a timeout, or with signals for watch.
 */
#include "apps/airmastctl/ctl_session.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/firmware_link.h"
#include "airmast/session/airmast_dlg.h"
#include "airmast/session/alarm_monitor.h"
#include "apps/airmastctl/config_fields.h"
#include "apps/airmastctl/fleet.h"
#include "apps/common/command_line.h"
#include "platform/http/http_download.h"
#include "platform/net/own_address.h"
#include "platform/net/udp_socket.h"

namespace airmastctl {

using namespace airmast;

// Returns nothing when standard input is not a terminal, so scripts never hang on a prompt; echo
// is turned off only when the terminal settings could be read, so the old settings always exist to
// restore.
std::optional<std::string> prompt_on_terminal(const char* question) {
  if (!::isatty(STDIN_FILENO)) return std::nullopt;
  std::cerr << question << std::flush;
  termios saved{};
  const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  // Echo comes back before the newline is printed, even when reading failed.
  if (quiet) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cerr << "\n";
  if (!got) return std::nullopt;
  return line;
}

namespace {

// Anything but an answer starting with y or Y, including an empty line, is a no; no terminal or
// end of input gives nothing, which the caller treats as no.
std::optional<bool> ask_on_terminal(const char* question) {
  if (!::isatty(STDIN_FILENO)) return std::nullopt;
  std::cerr << question << " [y/N] " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

// Model texts span several lines; the shell prints each message as one line.
std::string one_line(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\n') c = ' ';
  }
  return s;
}

// The texts of a failed file operation end in the bare cause code, "(path)
// : 2"; a shell user also gets the system's words for it.
std::string with_cause_words(std::string text) {
  // With "(a.bin) : 2", the text after ") : " is "2", and strerror's words for that code are
  // appended in brackets.
  const auto colon = text.rfind(") : ");
  if (colon == std::string::npos) return text;
  const std::string code = text.substr(colon + 4);
  // At most four digits, so std::stoi cannot overflow, and a text with anything after the code is
  // left unchanged.
  if (code.empty() || code.size() > 4 || code.find_first_not_of("0123456789") != std::string::npos) return text;
  return text + " (" + std::strerror(std::stoi(code)) + ")";
}

// Whether a local file can be read, before anything goes to the device; 0
// or the cause code.
int readable_file(const std::string& path) {
  // errno is cleared first so that a failure which sets no cause is reported as EIO, not as a
  // stale code.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return errno != 0 ? errno : EIO;
  // A path may open yet fail on its first read; one byte is read so that this counts as unreadable
  // too.
  std::fgetc(f);
  const int cause = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(f);
  return cause;
}

}  // namespace

// The files a command reads, checked before any traffic: a missing file is
// found at once, not after the login.
bool local_files_readable(const Options& o, std::ostream& err) {
  // The patterns carry one %s and one %d; for path a.bin and cause 2 the Firmware pattern becomes
  // "Local firmware file cannot open.\n(a.bin) : 2", which one_line flattens and with_cause_words
  // extends.
  const auto check = [&err](const std::string& path, const char* pattern) {
    const int cause = readable_file(path);
    if (cause == 0) return true;
    std::string text = pattern;
    text.replace(text.find("%s"), 2, path);
    text.replace(text.find("%d"), 2, std::to_string(cause));
    err << "airmastctl: " << with_cause_words(one_line(text)) << "\n";
    return false;
  };
  // Only a local firmware path is checked; "default" and http or https sources are downloads that
  // cannot be checked before the login.
  if (o.command == Command::Firmware && o.firmware_source != "default" &&
      o.firmware_source.rfind("http://", 0) != 0 && o.firmware_source.rfind("https://", 0) != 0) {
    return check(o.firmware_source, "Local firmware file cannot open.\n(%s) : %d");
  }
  // Only import reads a file; export writes one, and the page reports any failure of that itself.
  if (o.command == Command::MacFilter && o.filter_action == FilterAction::Import) {
    return check(o.filter_argument, "MAC Address List file cannot open.\n(%s) : %d");
  }
  return true;
}

namespace {

// An empty variable counts as unset.
std::optional<std::string> from_env(const char* name) {
  if (const char* v = std::getenv(name); v && *v) return std::string(v);
  return std::nullopt;
}

}  // namespace

// All ports of one device's session in one object; a program may run many.
class Session final : public platform::MessageBox,
                      public ProgressDialog,
                      public MainWindow,
                      public SkinCanvas,
                      public ChildWindows,
                      public AlarmWindow,
                      public Shell,
                      public IpChangePrompt,
                      public DlgObserver,
                      public FirmwareObserver,
                      public LampCanvas {
 public:
  // dlg_ is built after pages_ and firmware_'s ports, so the caption and password lambdas handed
  // to them may only be called once construction has finished.
  Session(const Options& options, platform::Loop& loop, platform::DatagramSocket& socket, Console console,
          std::function<void(int)> done)
      : o_(options),
        loop_(loop),
        con_(console),
        own_(options.own_address ? std::unique_ptr<platform::OwnAddress>(
                                       std::make_unique<platform::FixedOwnAddress>(*options.own_address))
                                 : std::make_unique<platform::HostOwnAddress>()),
        settings_(AirmastSettings::default_folder()),
        socket_(socket, *own_, *this),
        pages_(PageContext{*this, [this] { return dlg_.caption(); }}, *own_),
        dlg_(AirmastDlg::Ports{loop, socket_, *own_, *this, settings_, *this, *this, *this, *this, pages_, *this,
                               *this, *this}),
        http_(loop),
        link_(socket_, settings_, [this] { dlg_.ask_password(); }),
        firmware_(PageContext{*this, [this] { return dlg_.caption(); }},
                  TabFive::Ports{loop, link_, http_, [this] { return settings_.firmware_server(); },
                                 [this] { return settings_.folder().string() + "/"; }, [this] { return dlg_.caption(); },
                                 [this] { return pages_.device_type(); }}) {
    // The observers are wired after every member exists; the alarm monitor is made only for watch,
    // and alarm events without it are printed directly.
    done_ = std::move(done);
    dlg_.set_observer(this);
    pages_.attach_firmware(&firmware_);
    firmware_.set_observer(this);
    if (o_.command == Command::Watch) {
      monitor_.emplace(AlarmMonitor::Ports{loop, *this, *this, *this, settings_.folder().string() + "/"});
      monitor_->attach([this] { return dlg_.alarm_state(); }, [this] { dlg_.clear_busy(); });
    }
  }

  // What can be checked before any traffic; 2 when something is wrong.
  std::optional<int> prepare() {
    // Checks run from the cheapest to the ones that prompt, so a bad value or a missing file is
    // reported before anyone is asked for a password; search logs in to nothing and needs none.
    if (own_->lookup().empty()) {
      con_.err << "airmastctl: the PC's own address is unknown; give it with --own-address\n";
      return 2;
    }
    if (!read_changes()) return 2;
    if (!local_files_readable(o_, con_.err)) return 2;
    if (o_.command != Command::Search && !password()) return 2;
    if (o_.command == Command::ChangePassword && !new_password()) return 2;
    if (o_.firmware_server) settings_.set_firmware_server(*o_.firmware_server);
    return std::nullopt;
  }

  // Search and local find devices by broadcast and answer the device list in list_devices; every
  // other command connects straight to --address.
  void start() {
    switch (o_.command) {
      case Command::Search:
      case Command::Local: dlg_.search(1); break;
      default: connect_to(o_.address); break;
    }
  }

  // Empty until finish() has run; run_command loops until it holds a value.
  const std::optional<int>& result() const { return result_; }

  // `why` is printed; `said` is a reason a message box already gave.
  void finish(int status, const char* why = nullptr, const char* said = nullptr) {
    // Only the first call counts, so a later event or a timeout cannot overwrite a result that was
    // already given.
    if (result_) return;
    if (why) con_.err << "airmastctl: " << why << "\n";
    // The summary reason prefers the printed reason, then the one a message box already showed,
    // then "failed".
    if (status != 0) facts_.failure = why ? why : said ? said : "failed";
    result_ = status;
    // Ends the session and stops any flow in the middle of its wait.
    dlg_.close();
    // run_command's callback quits the loop here; in a fleet run it reports this device's status.
    if (done_) done_(status);
  }

  // As the device's record said, kept after the session ended.
  const DeviceFacts& facts() const { return facts_; }
  const std::vector<std::string>& found() const { return found_; }

  // --- MessageBox ---------------------------------------------------------------
  platform::MessageResult show(std::string_view text, std::string_view caption, platform::MessageIcon icon,
                               platform::MessageButtons buttons) override {
    // --yes answers every question with yes; otherwise the console's own asker or the terminal is
    // used, and no answer at all counts as no, which ends the run with 1.
    if (buttons == platform::MessageButtons::kYesNo) {
      bool yes = o_.yes;
      if (!yes) {
        const auto answer = con_.ask_yes_no ? con_.ask_yes_no(one_line(text).c_str()) : ask_on_terminal(one_line(text).c_str());
        yes = answer.value_or(false);
      }
      con_.out << caption << ": " << one_line(text) << " " << (yes ? "Yes" : "No") << "\n";
      if (!yes) finish(1, "not confirmed");
      return yes ? platform::MessageResult::kYes : platform::MessageResult::kNo;
    }
    // Only said: what came of it arrives as a result or an event of the
    // models.
    (void)icon;
    con_.out << caption << ": " << with_cause_words(one_line(text)) << "\n";
    return platform::MessageResult::kOk;
  }

  // --- ProgressDialog -------------------------------------------------------------
  void create() override {}
  // The model repeats its progress text; only a change is printed.
  void show(std::string_view, std::string_view message) override {
    if (message != last_progress_) con_.err << "... " << one_line(message) << "\n";
    last_progress_ = message;
  }
  void hide() override {}

  // --- DlgObserver ------------------------------------------------------------------
  void dialog_event(const DlgEvent& e) override {
    switch (e.outcome) {
      // Each refusal passes its reason as already said, since the model's message box has printed
      // it.
      case DlgOutcome::NoResponse: finish(1, nullptr, "no answer"); break;
      case DlgOutcome::HeldElsewhere: finish(1, nullptr, "held by another PC"); break;
      case DlgOutcome::LoginRefused: finish(1, nullptr, "password refused"); break;
      case DlgOutcome::OperationFailed: finish(1, nullptr, "refused by the device"); break;
      case DlgOutcome::SessionLost: finish(1, nullptr, "session lost"); break;
      case DlgOutcome::OperationSucceeded:
        // When the operation restarts the device and --wait-restart is given, the run continues;
        // the next ConfigLoaded, after the reconnection, ends it with 0 in configuration_loaded.
        if (e.restarts && o_.wait_restart) {
          restarting_ = true;
        } else {
          finish(0);
        }
        break;
      case DlgOutcome::ConfigLoaded:
        // A page that rejects the record leaves the pages unloaded, and no command may act on half
        // a configuration.
        if (!pages_.loaded()) {
          finish(1, "a page refused the device's configuration");
          break;
        }
        configuration_seen_ = true;
        // The version's high byte is the major number and its low byte the minor: 0x0203 gives
        // "2.3".
        facts_.model = kApTypeNames[type_list_row(device_type_at(pages_.device_type()))];
        facts_.firmware =
            std::to_string(pages_.firmware_version() >> 8) + "." + std::to_string(pages_.firmware_version() & 0xFF);
        facts_.mac = pages_.general().mac_text();
        // With --json, standard output carries the JSON alone.
        (o_.json ? con_.err : con_.out) << "connected: " << pages_.access_point_address() << " SSID \"" << pages_.general().ssid()
                 << "\" firmware " << (pages_.firmware_version() >> 8) << "." << (pages_.firmware_version() & 0xFF)
                 << " (" << kApTypeNames[type_list_row(device_type_at(pages_.device_type()))] << ")\n";
        // Once the model has finished with the record, as a user would.
        loop_.post([this] { configuration_loaded(); });
        break;
      // The station list and the configuration may arrive in either order; print_stations and
      // write_backup each check both flags, so whichever comes second acts.
      case DlgOutcome::StationsLoaded:
        stations_seen_ = true;
        loop_.post([this] {
          print_stations();
          write_backup();
        });
        break;
      case DlgOutcome::SessionOpened:
      case DlgOutcome::SearchAnswered: break;
    }
  }

  // --- MainWindow -------------------------------------------------------------------
  void set_title(std::string_view) override {}
  void minimise() override {}
  void begin_move() override {}
  void show_about() override {}
  void destroy() override {}

  // --- SkinCanvas -------------------------------------------------------------------
  void draw(SkinImage, int, const Rect&) override {}
  void invalidate(const Rect&) override {}

  // --- ChildWindows -----------------------------------------------------------------
  void show(ChildDialog which) override {
    // Answer after the model has finished showing the dialog, as a user would.
    loop_.post([this, which] { answer(which); });
  }
  void hide(ChildDialog) override {}

  // --- AlarmWindow ---------------------------------------------------------------------
  // With watch, through the alarm window's model, which keeps the report.
  void alarm_raised(int which) override { alarm_event(true, which); }
  void alarm_cleared(int which) override { alarm_event(false, which); }
  void clear_list() override {
    if (monitor_) monitor_->clear_list();
  }
  // Without a monitor (any command but watch) the event is only printed.
  void alarm_event(bool raised, int which) {
    if (!monitor_) {
      con_.out << alarm_event_text(raised, which) << "\n";
      return;
    }
    raised ? monitor_->alarm_raised(which) : monitor_->alarm_cleared(which);
    if (!monitor_->rows().empty()) {
      con_.out << monitor_->rows().back().time << " " << monitor_->rows().back().contents << "\n" << std::flush;
    }
    // With --events N, the Nth event ends the watch with 0, posted so that the monitor finishes
    // handling this event first.
    if (o_.events && ++events_seen_ >= *o_.events) loop_.post([this] { finish(0); });
  }

  // --- LampCanvas: no lamps in a shell --------------------------------------------------
  void draw_lamp(LampImage, const Rect&) override {}

  // --- FirmwareObserver ------------------------------------------------------------------
  void firmware_progress(const FirmwareProgress& p) override { show_progress(p); }
  // A bar redrawn in place has no newline of its own; one is printed before any further text.
  void firmware_outcome(FirmwareOutcome outcome) override {
    if (bar_drawn_) con_.err << "\n";
    bar_drawn_ = false;
    // After the dialog has finished with the frame that brought it.
    loop_.post([this, outcome] {
      if (outcome != FirmwareOutcome::Written) {
        // The page's box said why; the summary of many devices names it.
        finish(1, nullptr,
               outcome == FirmwareOutcome::Stopped        ? "firmware upgrade stopped"
               : outcome == FirmwareOutcome::NotConfirmed ? "firmware not confirmed written"
                                                          : "firmware upgrade failed");
      } else if (o_.wait_restart) {
        con_.out << "firmware written; waiting for the device to restart\n";
        restarting_ = true;
      } else {
        con_.out << "firmware written; the device restarts\n";
        finish(0);
      }
    });
  }

  // --- Shell ---------------------------------------------------------------------------
  void open_url(std::string_view url) override { con_.out << "open " << url << "\n"; }

  // --- IpChangePrompt --------------------------------------------------------------------
  bool run(IpChange& d) override {
    // Reached when the device lies outside the PC's network; without --ip the run ends with usage
    // status 2 instead of guessing an address.
    con_.out << IpChange::kExplanation << "\n";
    if (!o_.new_ip) {
      con_.err << "airmastctl: " << o_.address << " is outside the own network; give its new address with --ip\n";
      finish(2);
      return false;
    }
    ip_text_to_bytes(*o_.new_ip, d.ip_address);
    if (o_.new_mask) ip_text_to_bytes(*o_.new_mask, d.subnet_mask);
    // The gateway defaults to the new IP address itself unless --gateway is given.
    d.gateway = d.ip_address;
    if (o_.new_gateway) ip_text_to_bytes(*o_.new_gateway, d.gateway);
    if (o_.new_ssid) d.set_ssid(*o_.new_ssid);
    // --channel counts from 1 and the dialog's index from 0: channel 6 is index 5.
    if (o_.new_channel) d.channel_index = *o_.new_channel - 1;
    d.password = *password_;
    // The dialog's own check decides; on refusal the run ends with 1.
    if (d.ok(*this, dlg_.caption())) return true;
    finish(1, "the new IP settings are refused");
    return false;
  }

 private:
  // The password is looked up once and kept: the option, then $AIRMAST_PASSWORD, then a hidden
  // prompt.
  const std::optional<std::string>& password() {
    if (!password_) password_ = o_.password;
    if (!password_) password_ = from_env("AIRMAST_PASSWORD");
    if (!password_) password_ = con_.ask_secret("Password: ");
    if (!password_) con_.err << "airmastctl: no password (--password, $AIRMAST_PASSWORD or a terminal)\n";
    return password_;
  }
  // The retype is asked only at the prompt; a new password from the option or the environment is
  // also used as its own retype in answer().
  const std::optional<std::string>& new_password() {
    if (!new_password_) new_password_ = o_.new_password;
    if (!new_password_) new_password_ = from_env("AIRMAST_NEW_PASSWORD");
    if (!new_password_) {
      new_password_ = con_.ask_secret("New password: ");
      if (new_password_) retype_ = con_.ask_secret("Retype: ");
    }
    if (!new_password_) con_.err << "airmastctl: no new password (--new, $AIRMAST_NEW_PASSWORD or a terminal)\n";
    return new_password_;
  }

  // Fills and confirms the connection dialog as a user would, so the model takes its usual path.
  void connect_to(const std::string& address) {
    Ipv4Bytes bytes{};
    ip_text_to_bytes(address, bytes);
    dlg_.comm_port().show();
    dlg_.comm_port().set_address(bytes);
    dlg_.comm_port().connect();
  }

  // set and apply: the values, checked against their fields before anything
  // is sent.
  bool read_changes() {
    // For set, parsing stops at the first bad assignment and its error is reported; for apply, "-"
    // reads the configuration from standard input.
    std::string error;
    if (o_.command == Command::Set) {
      for (const std::string& a : o_.assignments) {
        auto v = parse_assignment(a, error);
        if (!v) break;
        changes_.push_back(std::move(*v));
      }
    } else if (o_.command == Command::Apply) {
      std::string text;
      if (o_.file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
      } else {
        std::ifstream in(o_.file, std::ios::binary);
        if (!in) {
          con_.err << "airmastctl: cannot read " << o_.file << "\n";
          return false;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      if (auto values = parse_configuration_text(text, o_.file, error)) changes_ = std::move(*values);
    }
    if (error.empty()) return true;
    con_.err << "airmastctl: " << error << "\n";
    return false;
  }

  // The changes into the pages, then "Apply Changes" as a page would press it.
  void apply_changes() {
    // Values are written in the given order and the first refused one stops the rest; nothing is
    // sent when any is refused.
    std::string error;
    for (const FieldValue& change : changes_) {
      error = write_value(pages_, change);
      if (!error.empty()) break;
    }
    // "Apply Changes" runs the pages' checks too; run them here so that a
    // refusal is a refused value (exit 2), not a refused operation.
    if (error.empty() && !pages_.apply_checks()) error = "refused by the page's checks";
    if (!error.empty()) {
      con_.err << "airmastctl: " << error << "\n";
      finish(2);
      return;
    }
    dlg_.command(DlgCommand::Apply);
  }

  // The whole configuration and the station list, once both came, into the
  // device's file; written beside it first, so that a failed run never
  // leaves half a file under the device's name.
  void write_backup() {
    // Called from both the configuration and the station events; it writes only for backup, only
    // once both have arrived, and never after a result.
    if (result_ || o_.command != Command::Backup || !stations_seen_ || !configuration_seen_) return;
    Json object = read_configuration(pages_);
    object[kStationsKey] = stations_json(pages_.stations());
    // The file is named by the device's MAC, e.g. "00-0A-FF-1B-2C-3D.json", and ".partial" is
    // written beside it in the same folder.
    const std::string path = o_.dir + "/" + backup_file_name(pages_.general().mac_text());
    const std::string partial = path + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << json_text(std::move(object)) << "\n";
      out.close();
      // Checking the stream after close also catches a failure of the final flush.
      if (!out) {
        std::remove(partial.c_str());
        con_.err << "airmastctl: cannot write " << partial << "\n";
        finish(1);
        return;
      }
    }
    // The rename puts the finished file in place under its name in one step; on failure the
    // partial file is removed.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
      con_.err << "airmastctl: cannot write " << path << " (" << std::strerror(errno) << ")\n";
      std::remove(partial.c_str());
      finish(1);
      return;
    }
    con_.out << "saved " << path << "\n";
    finish(0);
  }

  // The file of this device, found by its MAC address, applied as apply
  // applies one.
  void restore() {
    // A missing backup is a failure (1); a backup that does not parse is a refused value (2), as
    // with apply.
    const std::string path = o_.dir + "/" + backup_file_name(pages_.general().mac_text());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      con_.err << "airmastctl: no backup of " << pages_.general().mac_text() << " in " << o_.dir << "\n";
      finish(1);
      return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto values = parse_configuration_text(text, path, error);
    if (!values) {
      con_.err << "airmastctl: " << error << "\n";
      finish(2);
      return;
    }
    changes_ = std::move(*values);
    apply_changes();
  }

  void print_stations() {
    // The station list is printed only for the stations command, and only once the configuration
    // has loaded as well; after a restart nothing is printed.
    if (result_ || restarting_ || o_.command != Command::Stations || !stations_seen_ || !dlg_.config_loaded()) return;
    con_.out << (o_.json ? json_text(stations_json(pages_.stations())) + "\n" : readable_stations(pages_.stations()));
    finish(0);
  }

  void configuration_loaded() {
    if (result_) return;
    // After a restart the reconnection is the result; connect and local only need the session to
    // open.
    if (restarting_ || o_.command == Command::Connect || o_.command == Command::Local) {
      finish(0);
      return;
    }
    switch (o_.command) {
      case Command::Config:
        con_.out << (o_.json ? json_text(read_configuration(pages_)) + "\n" : readable_configuration(pages_));
        finish(0);
        break;
      case Command::Set:
      case Command::Apply: apply_changes(); break;
      case Command::Backup: write_backup(); break;
      case Command::Restore: restore(); break;
      case Command::Stations: print_stations(); break;
      case Command::Reset: dlg_.command(DlgCommand::Reset); break;
      case Command::Defaults: dlg_.command(DlgCommand::SetDefaults); break;
      case Command::ChangePassword: dlg_.command(DlgCommand::ChangePassword); break;
      case Command::MacFilter: run_filter(); break;
      case Command::Firmware: run_firmware(); break;
      // Watch has no end of its own: alarms arrive through alarm_event until an interrupt,
      // --events or the timeout.
      case Command::Watch:
        con_.err << "watching " << o_.address << " for alarms (report files in " << settings_.folder().string()
                 << ")\n";
        break;
      default: break;
    }
  }

  void run_filter() {
    TabThree& page = pages_.filters();
    // The group number from the command line is used directly as the page's group.
    const auto group = static_cast<FilterGroup>(o_.filter_group);
    switch (o_.filter_action) {
      case FilterAction::List:
        if (o_.json) {
          con_.out << json_text(filters_json(page)) + "\n";
          finish(0);
          return;
        }
        for (int g = 0; g < kFilterGroupCount; ++g) {
          const auto fg = static_cast<FilterGroup>(g);
          con_.out << kFilterGroups[g].label << " (" << (page.enabled(fg) ? "on" : "off") << ", "
                   << page.entries(fg).size() << " of " << kFilterGroups[g].limit << ")\n";
          for (const auto& entry : page.entries(fg)) con_.out << "  " << entry << "\n";
        }
        finish(0);
        return;
      case FilterAction::Export:
        if (page.export_list(group, o_.filter_argument)) {
          con_.out << page.entries(group).size() << " entries written to " << o_.filter_argument << "\n";
          finish(0);
        } else {
          finish(1);
        }
        return;
      case FilterAction::Add:
      case FilterAction::Delete:
      case FilterAction::Import: break;
    }
    // The page's own checks and messages; a refusal sends nothing.
    bool changed = false;
    if (o_.filter_action == FilterAction::Add) {
      // The page asks for the entry through a dialog; here the dialog is filled from the
      // command-line argument, and its own check decides whether the entry is accepted.
      changed = page.add(group, [this](FilterKind kind, std::string_view) {
        FilterEntryDialog dialog(PageContext{*this, [this] { return dlg_.caption(); }}, kind);
        dialog.open(o_.filter_argument);
        return dialog.ok();
      });
    } else if (o_.filter_action == FilterAction::Import) {
      changed = page.import_list(group, o_.filter_argument);
    } else {
      // The argument is upper-cased before comparing, so "00-0a-ff-1b-2c-3d" finds
      // "00-0A-FF-1B-2C-3D"; the match is exact, so only the spelling the list keeps is found.
      std::string wanted = o_.filter_argument;
      for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const auto& entries = page.entries(group);
      const auto it = std::find(entries.begin(), entries.end(), wanted);
      if (it != entries.end()) {
        page.select(group, static_cast<int>(it - entries.begin()));
        changed = page.remove(group);
      } else {
        con_.err << "airmastctl: " << o_.filter_argument << " is not in the list\n";
      }
    }
    // A refusal by the page, or an address not in the list, ends with 2 and sends nothing.
    if (!changed) {
      finish(2);
      return;
    }
    // An added or imported entry would have no effect in a disabled list, so the list is switched
    // on.
    if (o_.filter_action != FilterAction::Delete) page.set_enabled(group, true);
    con_.out << kFilterGroups[group].label << ": " << page.entries(group).size() << " entries\n";
    dlg_.command(DlgCommand::Apply);
  }

  void run_firmware() {
    const std::string& source = o_.firmware_source;
    // "default" takes the firmware server's own file, a URL is downloaded, and any other text is a
    // local file checked in prepare().
    if (source == "default") {
      firmware_.choose_source(FirmwareSource::Internet);
      firmware_.default_url();
    } else if (source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0) {
      firmware_.choose_source(FirmwareSource::Internet);
      firmware_.set_file_text(source);
    } else {
      firmware_.choose_source(FirmwareSource::LocalDisk);
      firmware_.set_file_text(source);
    }
    con_.err << "firmware " << firmware_.version_text() << " -> " << firmware_.file_text() << "\n";
    firmware_.start();
  }

  // Blocks and KiB, the rate and the time left: a bar redrawn in place on a
  // terminal, a line at every tenth otherwise.
  void show_progress(const FirmwareProgress& p) {
    const auto now = loop_.now();
    auto seconds = [](platform::Duration d) { return std::chrono::duration<double>(d).count(); };
    std::ostringstream line;
    // The download's tenths are shifted by 100 (99 when the size is unknown), so that they never
    // equal the sending tenths 0 to 10 and the first line of each phase is printed.
    int tenth = -1;
    if (p.state == FirmwareState::Downloading) {
      if (!download_started_) download_started_ = now;
      const double kib = static_cast<double>(p.downloaded) / 1024;
      line << "download " << static_cast<long>(kib);
      if (p.download_total) {
        line << "/" << *p.download_total / 1024;
        tenth = static_cast<int>(p.downloaded * 10 / std::max<std::uint64_t>(1, *p.download_total));
      }
      line << " KiB";
      const double elapsed = seconds(now - *download_started_);
      if (elapsed > 0) line << "  " << std::fixed << std::setprecision(1) << kib / elapsed << " KiB/s";
      tenth += 100;
    } else if (p.state == FirmwareState::Sending && p.block_count > 0) {
      if (!send_started_) send_started_ = now;
      // The last block is usually partly filled, so the byte count is capped at the image length.
      const double sent = std::min<double>(p.image_length, static_cast<double>(p.block) * kFirmwareBlockData);
      const int width = 30;
      // Block 15 of 60 with a width of 30 fills 15 * 30 / 60 = 7 marks.
      const int filled = p.block * width / p.block_count;
      if (con_.terminal) line << "[" << std::string(filled, '#') << std::string(width - filled, '-') << "] ";
      line << p.block << "/" << p.block_count << " blocks  " << static_cast<long>(sent / 1024) << "/"
           << p.image_length / 1024 << " KiB";
      const double elapsed = seconds(now - *send_started_);
      if (elapsed > 0 && sent > 0) {
        const double rate = sent / elapsed;
        // Rounded to whole seconds: 102400 bytes sent in 10 s is 10240 B/s; with a 307200-byte
        // image, 204800 bytes are left, 20 s, printed "0:20".
        const long left = static_cast<long>((p.image_length - sent) / rate + 0.5);
        line << "  " << std::fixed << std::setprecision(1) << rate / 1024 << " KiB/s  " << left / 60 << ":"
             << std::setw(2) << std::setfill('0') << left % 60 << " left";
      }
      tenth = p.block * 10 / p.block_count;
    } else {
      return;
    }
    // On a terminal, "\r" returns to the start of the line and "\x1b[K" clears what the longer
    // previous line left; elsewhere a line is printed only when the tenth changes.
    if (con_.terminal) {
      con_.err << "\r" << line.str() << "\x1b[K" << std::flush;
      bar_drawn_ = true;
    } else if (tenth != last_tenth_) {
      last_tenth_ = tenth;
      con_.err << line.str() << "\n";
    }
  }

  // The dialog was posted by ChildWindows::show; a run that already has its result answers
  // nothing.
  void answer(ChildDialog which) {
    if (result_) return;
    switch (which) {
      case ChildDialog::Passwd:
        dlg_.passwd().set_password(*password_);
        if (!dlg_.passwd().ok()) finish(1, "the login dialog refused the password");
        break;
      case ChildDialog::ChgPasswd:
        dlg_.chg_passwd().set_old_password(*password_);
        dlg_.chg_passwd().set_new_password(*new_password_);
        dlg_.chg_passwd().set_retype(retype_.value_or(*new_password_));
        if (!dlg_.chg_passwd().change()) finish(1, "the password dialog refused the new password");
        break;
      // The device list of a search.
      case ChildDialog::LocalConn: list_devices(); break;
      case ChildDialog::CommPort:
      case ChildDialog::Alarm: break;
    }
  }

  void list_devices() {
    LocalConn& lc = dlg_.local_conn();
    // Every answering address is kept for the caller, whatever the command.
    for (const auto& row : lc.rows()) found_.push_back(row.address);
    if (o_.json && o_.command == Command::Search) {
      con_.out << json_text(devices_json(lc.rows())) + "\n";
      finish(0);
      return;
    }
    con_.out << std::left << std::setw(16) << "IP Address" << std::setw(20) << "SSID" << std::setw(8) << "Channel"
             << std::setw(19) << "MAC Address" << std::setw(16) << "Subnet Mask" << "Gateway\n";
    for (const auto& row : lc.rows()) {
      con_.out << std::left << std::setw(16) << row.address << std::setw(20) << row.ssid << std::setw(8)
               << row.channel << std::setw(19) << row.mac << std::setw(16) << row.subnet_mask << row.gateway << "\n";
    }
    // Search ends once the table is printed; local goes on to connect to the row whose address
    // equals --address exactly.
    if (o_.command == Command::Search) {
      finish(0);
      return;
    }
    for (std::size_t i = 0; i < lc.rows().size(); ++i) {
      if (lc.rows()[i].address == o_.address) {
        lc.select(static_cast<int>(i));
        lc.connect();
        return;
      }
    }
    con_.err << "airmastctl: " << o_.address << " did not answer the search\n";
    finish(1);
  }

  // Held by reference: the options must outlive the session.
  const Options& o_;
  platform::Loop& loop_;
  Console con_;
  std::unique_ptr<platform::OwnAddress> own_;
  AirmastSettings settings_;
  ManagerSocket socket_;
  ConfigPageSet pages_;
  AirmastDlg dlg_;
  platform::CurlDownload http_;
  SocketFirmwareLink link_;
  TabFive firmware_;
  // Made only for watch.
  std::optional<AlarmMonitor> monitor_;
  // Set at the first progress report of each phase; the rates are measured from there.
  std::optional<platform::TimePoint> download_started_, send_started_;
  // -2 differs from every tenth show_progress can reach (-1 at the least), so the first report is
  // always printed.
  int last_tenth_ = -2;
  int events_seen_ = 0;
  bool bar_drawn_ = false;
  bool configuration_seen_ = false;
  DeviceFacts facts_;
  std::vector<std::string> found_;
  std::function<void(int)> done_;

  std::optional<std::string> password_, new_password_, retype_;
  // The one exit status, set only by finish().
  std::optional<int> result_;
  std::string last_progress_;
  // Set when the device restarts and --wait-restart was given; the next loaded configuration then
  // ends the run.
  bool restarting_ = false;
  bool stations_seen_ = false;
  std::vector<FieldValue> changes_;
};


// The Session stays behind a pointer, so callers see none of its model ports.
DeviceRun::DeviceRun(const Options& options, platform::Loop& loop, platform::DatagramSocket& socket, Console console,
                     std::function<void(int)> done)
    : session_(std::make_unique<Session>(options, loop, socket, console, std::move(done))) {}
DeviceRun::~DeviceRun() = default;
std::optional<int> DeviceRun::prepare() { return session_->prepare(); }
void DeviceRun::start() { session_->start(); }
// Ends the run through the same path as the models' own outcomes; it has no effect after a result.
void DeviceRun::stop(int status, const char* why) { session_->finish(status, why); }
std::optional<int> DeviceRun::result() const { return session_->result(); }
DeviceFacts DeviceRun::facts() const { return session_->facts(); }
std::vector<std::string> DeviceRun::found() const { return session_->found(); }

// console.terminal is set only when the error stream is the process's own standard error and that
// is a terminal; a redirected stream or one supplied by a caller gets line-per-tenth output.
int run_command(const Options& options, platform::Loop& loop, Console console) {
  // The program's own standard error on a terminal: a bar redrawn in place.
  if (&console.err == &std::cerr && ::isatty(STDERR_FILENO)) console.terminal = true;
  if (options.fleet) return run_fleet(options, loop, console);
  // One UDP socket serves the single run; a fleet run is handled by run_fleet instead.
  platform::UdpSocket udp(loop);
  DeviceRun run(options, loop, udp, console, [&loop](int) { loop.quit(); });
  // Anything found before traffic ends the run with its status without starting the loop.
  if (const auto usage = run.prepare()) return *usage;

  const bool watching = options.command == Command::Watch;
  // A watch ends when interrupted (or at --timeout); it is not a failure.
  sigset_t signals, saved;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  int signal_fd = -1;
  std::optional<platform::WatchId> signal_watch;
  if (watching) {
    // SIGINT and SIGTERM are blocked and read from a signalfd, so an interrupt ends the watch
    // through the loop with 0 instead of killing the process.
    sigprocmask(SIG_BLOCK, &signals, &saved);
    signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd >= 0) signal_watch = loop.watch_fd(signal_fd, platform::kReadable, [&run](unsigned) { run.stop(0); });
  }
  loop.post([&run] { run.start(); });
  // A watch without --timeout gets a limit of 365 days, which stands for no limit; every other run
  // uses timeout_seconds.
  const auto limit = watching && !options.timeout_given ? std::chrono::hours(24 * 365) : std::chrono::hours(0);
  const bool finished = loop.run_until([&run] { return run.result().has_value(); },
                                       limit.count() ? std::chrono::duration_cast<platform::Duration>(limit)
                                                     : std::chrono::duration_cast<platform::Duration>(
                                                           std::chrono::seconds(options.timeout_seconds)));
  // Reaching the limit ends a watch normally (0) and any other command as a failure (1); either
  // way a result exists afterwards.
  if (!finished && watching) {
    run.stop(0);
  } else if (!finished) {
    console.err << "airmastctl: no result within " << options.timeout_seconds << " seconds\n";
    run.stop(1);
  }
  // The watch and descriptor go first, then the signal mask is restored to what it was.
  if (signal_watch) loop.unwatch(*signal_watch);
  if (signal_fd >= 0) ::close(signal_fd);
  if (watching) sigprocmask(SIG_SETMASK, &saved, nullptr);
  return *run.result();
}

int run_command_line(const std::vector<std::string>& args, platform::Loop& loop, Console console) {
  Options options;
  const auto app = command_line(options);
  // parse returns a status when the command line is complete by itself (help or a usage error),
  // and nothing when a command should run.
  if (const auto done = koral_cli::parse(*app, args, console.out, console.err)) return *done;
  return run_command(options, loop, console);
}

}  // namespace airmastctl
