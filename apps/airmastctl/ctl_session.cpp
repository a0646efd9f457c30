#include "apps/airmastctl/ctl_session.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

#include "airmast/pages/config_page_set.h"
#include "airmast/session/airmast_dlg.h"
#include "apps/airmastctl/config_fields.h"
#include "platform/net/own_address.h"
#include "platform/net/udp_socket.h"

namespace airmastctl {

using namespace airmast;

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
  if (quiet) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cerr << "\n";
  if (!got) return std::nullopt;
  return line;
}

namespace {

std::optional<bool> ask_on_terminal(const char* question) {
  if (!::isatty(STDIN_FILENO)) return std::nullopt;
  std::cerr << question << " [y/N] " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

std::string one_line(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\n') c = ' ';
  }
  return s;
}

std::optional<std::string> from_env(const char* name) {
  if (const char* v = std::getenv(name); v && *v) return std::string(v);
  return std::nullopt;
}

// All ports in one object: this is a small program with one dialog.
class Session final : public platform::MessageBox,
                      public ProgressDialog,
                      public MainWindow,
                      public SkinCanvas,
                      public ChildWindows,
                      public AlarmWindow,
                      public Shell,
                      public IpChangePrompt,
                      public DlgObserver {
 public:
  Session(const Options& options, platform::Loop& loop, Console console)
      : o_(options),
        loop_(loop),
        con_(console),
        own_(options.own_address ? std::unique_ptr<platform::OwnAddress>(
                                       std::make_unique<platform::FixedOwnAddress>(*options.own_address))
                                 : std::make_unique<platform::HostOwnAddress>()),
        settings_(AirmastSettings::default_folder()),
        udp_(loop),
        socket_(udp_, *own_, *this),
        pages_(PageContext{*this, [this] { return dlg_.caption(); }}, *own_),
        dlg_(AirmastDlg::Ports{loop, socket_, *own_, *this, settings_, *this, *this, *this, *this, pages_, *this,
                               *this, *this}) {
    dlg_.set_observer(this);
  }

  int run() {
    if (own_->lookup().empty()) {
      con_.err << "airmastctl: the PC's own address is unknown; give it with --own-address\n";
      return 2;
    }
    if (!read_changes()) return 2;
    if (o_.command != Command::Search && !password()) return 2;
    if (o_.command == Command::ChangePassword && !new_password()) return 2;

    loop_.post([this] { start(); });
    const bool finished = loop_.run_until([this] { return result_.has_value(); }, std::chrono::seconds(o_.timeout_seconds));
    if (!finished) {
      con_.err << "airmastctl: no result within " << o_.timeout_seconds << " seconds\n";
      result_ = 1;
    }
    if (!dlg_.closed()) dlg_.close();
    return *result_;
  }

  // --- MessageBox ---------------------------------------------------------------
  platform::MessageResult show(std::string_view text, std::string_view caption, platform::MessageIcon icon,
                               platform::MessageButtons buttons) override {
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
    con_.out << caption << ": " << one_line(text) << "\n";
    // A stop or information box is the program telling the user something
    // went wrong (the dialogs' own checks among them); the success boxes
    // are plain, and what follows them comes as the dialog's events. While
    // the pages take the shell's changes, their boxes are refusals of a
    // value: the caller decides.
    const bool failure = icon == platform::MessageIcon::kStop || icon == platform::MessageIcon::kInformation;
    if (writing_changes_) {
      change_refused_ = change_refused_ || failure;
    } else if (failure) {
      finish(1);
    }
    return platform::MessageResult::kOk;
  }

  // --- ProgressDialog -------------------------------------------------------------
  void create() override {}
  void show(std::string_view, std::string_view message) override {
    if (message != last_progress_) con_.err << "... " << one_line(message) << "\n";
    last_progress_ = message;
  }
  void hide() override {}

  // --- DlgObserver ------------------------------------------------------------------
  void dialog_event(const DlgEvent& e) override {
    switch (e.outcome) {
      case DlgOutcome::NoResponse:
      case DlgOutcome::HeldElsewhere:
      case DlgOutcome::LoginRefused:
      case DlgOutcome::OperationFailed:
      case DlgOutcome::SessionLost: finish(1); break;
      case DlgOutcome::OperationSucceeded:
        if (e.restarts && o_.wait_restart) {
          restarting_ = true;
        } else {
          finish(0);
        }
        break;
      case DlgOutcome::ConfigLoaded:
        // With --json, standard output carries the JSON alone.
        (o_.json ? con_.err : con_.out) << "connected: " << pages_.access_point_address() << " SSID \"" << pages_.general().ssid()
                 << "\" firmware " << (pages_.firmware_version() >> 8) << "." << (pages_.firmware_version() & 0xFF)
                 << " (" << kApTypeNames[static_cast<std::size_t>(std::max(0, pages_.device_type()))] << ")\n";
        // Once the model has finished with the record, as a user would.
        loop_.post([this] { configuration_loaded(); });
        break;
      case DlgOutcome::StationsLoaded:
        stations_seen_ = true;
        loop_.post([this] { print_stations(); });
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
  void alarm_raised(int which) override {
    con_.out << (which == 1 ? "Ethernet cable alarm detected" : "Wireless Link alarm detected") << "\n";
  }
  void alarm_cleared(int which) override {
    con_.out << (which == 1 ? "Ethernet cable alarm clear" : "Wireless Link alarm clear") << "\n";
  }
  void clear_list() override {}

  // --- Shell ---------------------------------------------------------------------------
  void open_url(std::string_view url) override { con_.out << "open " << url << "\n"; }

  // --- IpChangePrompt --------------------------------------------------------------------
  bool run(IpChange& d) override {
    con_.out << IpChange::kExplanation << "\n";
    if (!o_.new_ip) {
      con_.err << "airmastctl: " << o_.address << " is outside the own network; give its new address with --ip\n";
      finish(2);
      return false;
    }
    ip_text_to_bytes(*o_.new_ip, d.ip_address);
    if (o_.new_mask) ip_text_to_bytes(*o_.new_mask, d.subnet_mask);
    d.gateway = d.ip_address;
    if (o_.new_gateway) ip_text_to_bytes(*o_.new_gateway, d.gateway);
    if (o_.new_ssid) d.set_ssid(*o_.new_ssid);
    if (o_.new_channel) d.channel_index = *o_.new_channel - 1;
    d.password = *password_;
    return d.ok(*this, dlg_.caption());
  }

 private:
  const std::optional<std::string>& password() {
    if (!password_) password_ = o_.password;
    if (!password_) password_ = from_env("AIRMAST_PASSWORD");
    if (!password_) password_ = con_.ask_secret("Password: ");
    if (!password_) con_.err << "airmastctl: no password (--password, $AIRMAST_PASSWORD or a terminal)\n";
    return password_;
  }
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

  void finish(int status, const char* why = nullptr) {
    if (result_) return;
    if (why) con_.err << "airmastctl: " << why << "\n";
    result_ = status;
    // Ends the session and stops any flow in the middle of its wait.
    dlg_.close();
    loop_.quit();
  }

  void start() {
    switch (o_.command) {
      case Command::Search:
      case Command::Local: dlg_.search(1); break;
      default: connect_to(o_.address); break;
    }
  }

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
      const auto parsed = JsonValue::parse(text);
      if (!parsed.value) {
        error = o_.file + ": not JSON: " + parsed.error;
      } else if (auto values = parse_configuration(*parsed.value, error)) {
        changes_ = std::move(*values);
      }
    }
    if (error.empty()) return true;
    con_.err << "airmastctl: " << error << "\n";
    return false;
  }

  // The changes into the pages, then "Apply Changes" as a page would press it.
  void apply_changes() {
    writing_changes_ = true;
    std::string error;
    for (const FieldValue& change : changes_) {
      error = write_value(pages_, change);
      if (!error.empty() || change_refused_) {
        if (error.empty()) error = change.name + ": refused by the page";
        break;
      }
    }
    // "Apply Changes" runs the pages' checks too; run them here so that a
    // refusal is a refused value (exit 2), not a refused operation.
    if (error.empty() && !pages_.apply_checks()) error = "refused by the page's checks";
    writing_changes_ = false;
    if (!error.empty() || change_refused_) {
      con_.err << "airmastctl: " << (error.empty() ? "refused by the page" : error) << "\n";
      finish(2);
      return;
    }
    dlg_.command(DlgCommand::Apply);
  }

  void print_stations() {
    if (result_ || restarting_ || o_.command != Command::Stations || !stations_seen_ || !dlg_.config_loaded()) return;
    con_.out << (o_.json ? stations_json(pages_.stations()).dump() + "\n" : readable_stations(pages_.stations()));
    finish(0);
  }

  void configuration_loaded() {
    if (result_) return;
    if (restarting_ || o_.command == Command::Connect || o_.command == Command::Local) {
      finish(0);
      return;
    }
    switch (o_.command) {
      case Command::Config:
        con_.out << (o_.json ? JsonValue(read_configuration(pages_)).dump() + "\n" : readable_configuration(pages_));
        finish(0);
        break;
      case Command::Set:
      case Command::Apply: apply_changes(); break;
      case Command::Stations: print_stations(); break;
      case Command::Reset: dlg_.command(DlgCommand::Reset); break;
      case Command::Defaults: dlg_.command(DlgCommand::SetDefaults); break;
      case Command::ChangePassword: dlg_.command(DlgCommand::ChangePassword); break;
      default: break;
    }
  }

  void answer(ChildDialog which) {
    if (result_) return;
    switch (which) {
      case ChildDialog::Passwd:
        dlg_.passwd().set_password(*password_);
        dlg_.passwd().ok();
        break;
      case ChildDialog::ChgPasswd:
        dlg_.chg_passwd().set_old_password(*password_);
        dlg_.chg_passwd().set_new_password(*new_password_);
        dlg_.chg_passwd().set_retype(retype_.value_or(*new_password_));
        dlg_.chg_passwd().change();
        break;
      case ChildDialog::LocalConn: list_devices(); break;
      case ChildDialog::CommPort:
      case ChildDialog::Alarm: break;
    }
  }

  void list_devices() {
    LocalConn& lc = dlg_.local_conn();
    con_.out << std::left << std::setw(16) << "IP Address" << std::setw(20) << "SSID" << std::setw(8) << "Channel"
             << std::setw(19) << "MAC Address" << std::setw(16) << "Subnet Mask" << "Gateway\n";
    for (const auto& row : lc.rows()) {
      con_.out << std::left << std::setw(16) << row.address << std::setw(20) << row.ssid << std::setw(8)
               << row.channel << std::setw(19) << row.mac << std::setw(16) << row.subnet_mask << row.gateway << "\n";
    }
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

  const Options& o_;
  platform::Loop& loop_;
  Console con_;
  std::unique_ptr<platform::OwnAddress> own_;
  AirmastSettings settings_;
  platform::UdpSocket udp_;
  ManagerSocket socket_;
  ConfigPageSet pages_;
  AirmastDlg dlg_;

  std::optional<std::string> password_, new_password_, retype_;
  std::optional<int> result_;
  std::string last_progress_;
  bool restarting_ = false;
  bool stations_seen_ = false;
  std::vector<FieldValue> changes_;
  bool writing_changes_ = false;
  bool change_refused_ = false;
};

}  // namespace

int run_command(const Options& options, platform::Loop& loop, Console console) {
  Session session(options, loop, console);
  return session.run();
}

}  // namespace airmastctl
