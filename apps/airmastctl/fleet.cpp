/*
 * Runs one command over many devices. run_fleet checks the TARGETS, the backup files, the password
 * file and a password before anything is sent, and collects them in a Plan that it hands to Fleet.
 * Fleet keeps a queue of addresses and starts at most --parallel DeviceRun sessions at a time,
 * each on its own channel of one multiplexed UDP socket, all on one loop. When a session ends,
 * reap records its Outcome and fill starts the next one. With a /24 as TARGETS, a search session
 * runs first and its answers become the queue. When the loop stops, a table or JSON summary is
 * printed, and the exit status is 0 only when every outcome is 0.
 */
#include "apps/airmastctl/fleet.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include "apps/airmastctl/config_fields.h"
#include "apps/airmastctl/ctl_session.h"
#include "platform/net/datagram_mux.h"
#include "platform/net/own_address.h"
#include "platform/net/udp_socket.h"

namespace airmastctl {

namespace {

namespace fs = std::filesystem;

// True when parse_ipv4 accepts the text; the parsed value is thrown away.
bool is_address(const std::string& text) {
  std::uint32_t a = 0;
  return platform::parse_ipv4(text, a);
}

std::string trimmed(const std::string& line) {
  const auto begin = line.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  const auto end = line.find_last_not_of(" \t\r");
  return line.substr(begin, end - begin + 1);
}

// The lines of a file that are neither empty nor comments.
std::optional<std::vector<std::string>> content_lines(const std::string& path) {
  // Returns nullopt only when the file cannot be opened; a readable file of comments alone gives
  // an empty vector. A '#' counts only as the first character after trimming.
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    line = trimmed(line);
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// Everything run_fleet learns before sending; Fleet takes it over by move. addresses is the order
// in which devices are queued and stays empty when a network is to be searched.
struct Plan {
  std::vector<std::string> addresses;
  // restore: the MAC address of the file that names each address.
  std::map<std::string, std::string> mac_of_address;
  // Passwords by address and by MAC key.
  std::map<std::string, std::string> passwords;
  // The password of every device not found in passwords: --password, else $AIRMAST_PASSWORD, else
  // asked; it may stay empty when every device has its own.
  std::optional<std::string> password;
  // TARGETS named a network: the addresses come from its search.
  std::optional<std::uint32_t> network;
};

// TARGETS as addresses, each once, in the order given; or the network to
// search for them.
bool read_targets(const std::string& targets, Plan& plan, std::string& error) {
  // Callers pass a non-empty TARGETS, since targets[0] is read below. A network returns with no
  // addresses: the search fills the queue later.
  if ((plan.network = search_network(targets))) return true;
  std::vector<std::string>& out = plan.addresses;
  std::vector<std::string> words;
  if (targets[0] == '@') {
    const auto lines = content_lines(targets.substr(1));
    if (!lines) {
      error = "cannot read " + targets.substr(1);
      return false;
    }
    words = *lines;
  } else {
    std::stringstream list(targets);
    for (std::string one; std::getline(list, one, ',');) words.push_back(one);
  }
  for (const auto& w : words) {
    if (!is_address(w)) {
      error = "not an IPv4 address: " + w;
      return false;
    }
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  // Reached, for example, with an @FILE holding only comments.
  if (out.empty()) error = "no devices in " + targets;
  return !out.empty();
}

// restore: every file of DIR checked before anything is sent.
bool read_backups(const Options& o, Plan& plan, std::string& error) {
  // The error_code overloads do not throw: a missing or unreadable DIR just fails the check or
  // yields no entries.
  std::error_code ec;
  if (!fs::is_directory(o.dir, ec)) {
    error = "not a folder: " + o.dir;
    return false;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(o.dir, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Sorted, so files are checked, and addresses queued, in file-name order whatever order the
  // directory lists them in.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first file that does not parse stops the whole restore, with the parser's message as the
    // usage error.
    auto values = parse_configuration_text(text, path.string(), error);
    if (!values) return false;
    const Json* mac_value = configuration_value(*values, "Ethernet MAC Address");
    const Json* address_value = configuration_value(*values, "IP Address");
    // Both fields must be strings, and the MAC must give a non-empty mac_key.
    if (!mac_value || !mac_value->is_string() || !address_value || !address_value->is_string() ||
        mac_key(mac_value->get_ref<const std::string&>()).empty()) {
      error = path.string() + ": no Ethernet MAC Address and IP Address";
      return false;
    }
    const auto& mac = mac_value->get_ref<const std::string&>();
    const auto& address = address_value->get_ref<const std::string&>();
    // A file copied or renamed to another device's name is refused, so each file can only restore
    // the device whose MAC names it.
    if (path.filename() != backup_file_name(mac)) {
      error = path.string() + ": the file of " + mac + " is named " + backup_file_name(mac);
      return false;
    }
    // Keyed by the address the file names; a later file that names the same address replaces the
    // MAC.
    plan.mac_of_address[address] = mac_key(mac);
    // With TARGETS, the addresses came from read_targets and the files only supply MACs; without
    // them, each file adds its own address.
    if (o.targets.empty()) plan.addresses.push_back(address);
  }
  if (files.empty()) error = "no .json files in " + o.dir;
  return !files.empty();
}

// Each content line is KEY, whitespace, PASSWORD. The password is the rest of the line trimmed, so
// it may hold inner spaces. A MAC key is stored in its mac_key form so it matches mac_of_address,
// and a later line for the same key replaces an earlier one.
bool read_password_file(const std::string& path, Plan& plan, std::string& error) {
  const auto lines = content_lines(path);
  if (!lines) {
    error = "cannot read " + path;
    return false;
  }
  for (const auto& line : *lines) {
    const auto space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string password = space == std::string::npos ? "" : trimmed(line.substr(space));
    if (password.empty() || (!is_address(key) && mac_key(key).empty())) {
      error = path + ": not ADDRESS-OR-MAC PASSWORD: " + key;
      return false;
    }
    plan.passwords[is_address(key) ? key : mac_key(key)] = password;
  }
  return true;
}

// One summary row. status starts at 1, so a row that was never reaped counts as failed.
struct Outcome {
  std::string address;
  DeviceFacts facts;
  int status = 1;
  std::string reason;
  double seconds = 0;
};

class Fleet {
 public:
  // queue_ gets the addresses in plan order and outcomes_ one row each. Because start takes
  // indexes in queue order, row i belongs to the i-th queued address.
  Fleet(const Options& o, platform::Loop& loop, Console console, Plan plan)
      : o_(o), loop_(loop), con_(console), plan_(std::move(plan)), udp_(loop), mux_(udp_) {
    for (const auto& a : plan_.addresses) queue_.push_back(a);
    outcomes_.resize(plan_.addresses.size());
  }

  int run() {
    searching_ = plan_.network.has_value();
    // Posted, so the first session or the search begins only once the loop is running.
    loop_.post([this] { plan_.network ? search() : fill(); });
    // searching_ keeps the predicate false during a search, when outcomes_ is still empty and 0 ==
    // 0 would end the run at once.
    loop_.run_until([this] { return !searching_ && finished_ == outcomes_.size(); }, std::chrono::hours(24 * 365));
    // The carriage return and the erase sequence wipe the progress line before the summary.
    if (con_.terminal) con_.err << "\r\x1b[K" << std::flush;
    // A search that queued nothing leaves outcomes_ empty.
    if (plan_.network && outcomes_.empty()) {
      con_.err << "airmastctl: no device answered the search of " << platform::format_ipv4(*plan_.network)
               << "/24\n";
      return 1;
    }
    summary();
    return std::all_of(outcomes_.begin(), outcomes_.end(), [](const Outcome& o) { return o.status == 0; }) ? 0 : 1;
  }

 private:
  // Everything one device's session needs. run is declared after the options, channel and streams
  // it is built from, so it is destroyed before them.
  struct Running {
    std::size_t index;
    std::ostringstream out, err;
    std::unique_ptr<platform::DatagramSocket> channel;
    Options options;
    std::unique_ptr<DeviceRun> run;
    platform::TimePoint started{};
    std::optional<platform::TimerId> deadline;
  };

  // A session of its own on a channel of the shared socket; `done` runs
  // after it ended, outside its handlers.
  std::unique_ptr<Running> session(Options options, std::function<void()> done) {
    auto r = std::make_unique<Running>();
    r->options = std::move(options);
    // Each session behaves as a one-device command. Its messages go to its own out and err
    // streams, not the console.
    r->options.fleet = false;
    r->options.json = false;
    r->channel = mux_.channel();
    r->started = loop_.now();
    r->run = std::make_unique<DeviceRun>(r->options, loop_, *r->channel,
                                         // Many sessions never ask the terminal: what they
                                         // need was asked once, before the first.
                                         Console{r->out, r->err,
                                                 [](const char*) -> std::optional<std::string> { return std::nullopt; },
                                                 [](const char*) -> std::optional<bool> { return std::nullopt; }},
                                         [this, done = std::move(done)](int) { loop_.post(done); });
    return r;
  }

  // The devices the network's search finds become the targets.
  void search() {
    Options options = o_;
    options.command = Command::Search;
    options.address.clear();
    search_ = session(std::move(options), [this] { searched(); });
    // prepare returns a usage message when the options do not fit. stop ends the session, and
    // searched is still posted, so the loop can finish.
    if (const auto usage = search_->run->prepare()) {
      search_->run->stop(*usage);
      return;
    }
    con_.err << "searching " << platform::format_ipv4(*plan_.network) << "/24\n";
    search_->run->start();
  }

  // Queues each parseable address not yet queued, grows outcomes_ to match, drops the search
  // session and clears searching_ so the run can end once all devices finish.
  void searched() {
    if (!search_) return;
    for (const auto& a : search_->run->found()) {
      std::uint32_t address = 0;
      if (!platform::parse_ipv4(a, address) || std::find(queue_.begin(), queue_.end(), a) != queue_.end()) continue;
      // A device set up for another network answers the search too, but
      // is reached only once it has an address of this one.
      if ((address & 0xFFFFFF00u) != *plan_.network) {
        con_.err << "airmastctl: " << a << " answered the search but is outside " << o_.targets
                 << " (airmastctl local gives it an address there)\n";
        continue;
      }
      queue_.push_back(a);
    }
    outcomes_.resize(queue_.size());
    search_.reset();
    searching_ = false;
    fill();
  }

  // Starts devices from the queue front until it is empty or --parallel are in flight. With 16 and
  // 40 queued, 16 start now and each reap starts one more.
  void fill() {
    while (!queue_.empty() && running_.size() < static_cast<std::size_t>(o_.parallel)) start(queue_.front()),
        queue_.pop_front();
    progress();
  }

  // Looks the password up by address first, then by the MAC of the backup that names the address,
  // then falls back to the common password.
  std::optional<std::string> password_for(const std::string& address) const {
    if (const auto it = plan_.passwords.find(address); it != plan_.passwords.end()) return it->second;
    if (const auto mac = plan_.mac_of_address.find(address); mac != plan_.mac_of_address.end()) {
      if (const auto it = plan_.passwords.find(mac->second); it != plan_.passwords.end()) return it->second;
    }
    return plan_.password;
  }

  // index comes from next_index_ in start order, which is queue order, so outcomes_[index] is this
  // address's row.
  void start(const std::string& address) {
    const std::size_t index = next_index_++;
    Options options = o_;
    options.address = address;
    options.password = password_for(address);
    // Sessions here cannot ask the terminal, so backup and restore answer their confirmations with
    // Yes.
    if (o_.command == Command::Backup || o_.command == Command::Restore) options.yes = true;
    // An upgrade is done once the device is back with its new firmware.
    if (o_.command == Command::Firmware) options.wait_restart = true;
    outcomes_[index].address = address;
    // Stored in running_ before prepare, so a session stopped by prepare is still found when reap
    // runs.
    Running& run = *(running_[index] = session(std::move(options), [this, index] { reap(index); }));
    run.index = index;
    if (const auto usage = run.run->prepare()) {
      run.run->stop(*usage);
      return;
    }
    // A per-device deadline. The timer looks the session up, since reap may already have erased
    // it, and clears deadline before stop so reap does not cancel a timer that has already fired.
    run.deadline = loop_.add_timer(std::chrono::seconds(o_.timeout_seconds), [this, index] {
      const auto it = running_.find(index);
      if (it == running_.end()) return;
      it->second->deadline.reset();
      it->second->run->stop(1, "no result in time");
    });
    run.run->start();
  }

  // Records the outcome and destroys the session. A missing result counts as status 1, and seconds
  // run from the session's start. fill then starts the next device and redraws the progress line.
  void reap(std::size_t index) {
    const auto it = running_.find(index);
    if (it == running_.end()) return;
    Running& run = *it->second;
    if (run.deadline) loop_.cancel(*run.deadline);
    Outcome& out = outcomes_[index];
    out.status = run.run->result().value_or(1);
    out.facts = run.run->facts();
    out.seconds = std::chrono::duration<double>(loop_.now() - run.started).count();
    if (out.status != 0) out.reason = out.facts.failure.empty() ? "failed" : out.facts.failure;
    running_.erase(it);
    ++finished_;
    if (out.status != 0) ++failed_;
    fill();
  }

  // Only on a terminal; the leading carriage return rewrites the same line each time.
  void progress() {
    if (!con_.terminal) return;
    con_.err << "\r" << finished_ << "/" << outcomes_.size() << " done, " << failed_ << " failed, "
             << running_.size() << " in flight\x1b[K" << std::flush;
  }

  // Rows follow start order. JSON seconds are rounded to the nearest whole: 12.5 gives 13 and 12.4
  // gives 12. The table shows one decimal in fixed-width columns.
  void summary() {
    if (o_.json) {
      Json rows = Json::array();
      for (const auto& o : outcomes_) {
        Json row{{"device", o.address},
                 {"mac", o.facts.mac},
                 {"model", o.facts.model},
                 {"firmware", o.facts.firmware},
                 {"result", o.status == 0 ? "ok" : "failed"},
                 {"status", o.status},
                 {"seconds", static_cast<std::int64_t>(o.seconds + 0.5)}};
        if (o.status != 0) row["reason"] = o.reason;
        rows.push_back(std::move(row));
      }
      con_.out << json_text(std::move(rows)) << "\n";
    } else {
      con_.out << std::left << std::setw(16) << "DEVICE" << std::setw(15) << "MODEL" << std::setw(10) << "FIRMWARE"
               << std::setw(8) << "SECONDS" << "RESULT\n";
      for (const auto& o : outcomes_) {
        std::ostringstream seconds;
        seconds << std::fixed << std::setprecision(1) << o.seconds;
        con_.out << std::left << std::setw(16) << o.address << std::setw(15)
                 << (o.facts.model.empty() ? "-" : o.facts.model) << std::setw(10)
                 << (o.facts.firmware.empty() ? "-" : o.facts.firmware) << std::setw(8) << seconds.str()
                 << (o.status == 0 ? std::string("ok") : "failed: " + o.reason) << "\n";
      }
    }
    // The failed addresses also go to err, whatever format out has.
    if (failed_ > 0) {
      con_.err << "airmastctl: " << failed_ << " of " << outcomes_.size() << " failed:";
      for (const auto& o : outcomes_) {
        if (o.status != 0) con_.err << " " << o.address;
      }
      con_.err << "\n";
    }
  }

  // A reference: the Options must outlive the Fleet.
  const Options& o_;
  platform::Loop& loop_;
  Console con_;
  Plan plan_;
  platform::UdpSocket udp_;
  platform::DatagramMux mux_;
  // Set only while the search session exists.
  std::unique_ptr<Running> search_;
  bool searching_ = false;
  std::deque<std::string> queue_;
  // Sessions in flight by outcome index; at most --parallel at a time.
  std::map<std::size_t, std::unique_ptr<Running>> running_;
  std::vector<Outcome> outcomes_;
  std::size_t next_index_ = 0;
  std::size_t finished_ = 0;
  std::size_t failed_ = 0;
};

}  // namespace

// Every check runs before a Fleet exists, and each failure returns 2 with its message, so nothing
// is sent.
int run_fleet(const Options& o, platform::Loop& loop, Console console) {
  Plan plan;
  std::string error;
  const auto usage = [&](const std::string& why) {
    console.err << "airmastctl: " << why << "\n";
    return 2;
  };
  if (!o.targets.empty() && !read_targets(o.targets, plan, error)) return usage(error);
  if (plan.network) {
    // The search reaches the own /24 alone.
    std::uint32_t own = 0;
    const std::string own_text = o.own_address ? *o.own_address : platform::HostOwnAddress().lookup();
    if (!platform::parse_ipv4(own_text, own) || (own & 0xFFFFFF00u) != *plan.network) {
      return usage("the search reaches the PC's own network only" +
                   (own_text.empty() ? std::string() : " (" + platform::format_ipv4(own & 0xFFFFFF00u) + "/24)") +
                   "; give the PC's address on " + o.targets + " with --own-address");
    }
  }
  if (!local_files_readable(o, console.err)) return 2;
  if (o.command == Command::Restore && !read_backups(o, plan, error)) return usage(error);
  if (o.command == Command::Backup) {
    std::error_code ec;
    // Whether the folder was made now or already existed, is_directory afterwards decides.
    fs::create_directories(o.dir, ec);
    if (!fs::is_directory(o.dir, ec)) return usage("cannot make the folder " + o.dir);
  }
  if (o.command == Command::Set) {
    for (const auto& a : o.assignments) {
      // Every FIELD=VALUE is checked here, so a bad one stops the run before any device is
      // reached.
      if (!parse_assignment(a, error)) return usage(error);
    }
  }
  if (o.password_file && !read_password_file(*o.password_file, plan, error)) return usage(error);
  // --password comes first; $AIRMAST_PASSWORD counts only when set and non-empty.
  plan.password = o.password;
  if (!plan.password) {
    if (const char* v = std::getenv("AIRMAST_PASSWORD"); v && *v) plan.password = v;
  }
  // Not known before a search: the addresses it will find.
  const bool all_known =
      !plan.network && std::all_of(plan.addresses.begin(), plan.addresses.end(), [&](const std::string& a) {
        if (plan.passwords.count(a)) return true;
        const auto mac = plan.mac_of_address.find(a);
        return mac != plan.mac_of_address.end() && plan.passwords.count(mac->second) > 0;
      });
  // Asked only when some device still lacks a password. ask_secret may give nothing, which is the
  // usage error below.
  if (!plan.password && !all_known) plan.password = console.ask_secret("Password: ");
  if (!plan.password && !all_known) {
    return usage("no password (--password, --password-file, $AIRMAST_PASSWORD or a terminal)");
  }
  // Fleet keeps a reference to o for the whole run.
  Fleet fleet(o, loop, console, std::move(plan));
  return fleet.run();
}

}  // namespace airmastctl
