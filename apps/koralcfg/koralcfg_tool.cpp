/*
 * Runs koralcfg, which drives the applet's pages from a shell. run builds a CLI11 app with the
 * global --adapter and --instance options and at most one command, parses it, and dispatches.
 * "adapters" reads the candidate list straight from the registry. Every other command first builds
 * a Session, whose find chooses the adapter and builds the AppletContext that the ConfigPage,
 * WepPage and LinkPage pages and the survey functions work through. The commands set values on the
 * pages as a user would, then apply them. The pages' messages reach stderr through
 * StreamMessageBox, and the exit code is 0 when done, 1 on failure and 2 for a refused command
 * line.
 */
#include "apps/koralcfg/koralcfg_tool.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/common/command_line.h"
#include "client/applet/config_page.h"
#include "client/applet/link_page.h"
#include "client/applet/site_survey.h"
#include "client/applet/wep_page.h"
#include "client/common/adapter_discovery.h"

namespace koralcfg {

namespace {

// This is appended to --help; it lists the keys that set and wep take and the meaning of each exit
// status.
const char* const kFooter =
    "set keys: profile=NAME ssid=TEXT channel=N rate=1|2|1-2|5.5|11|auto\n"
    "type=adhoc|infrastructure|adhoc-demo power-save=on|off; profile=NAME of a stored\n"
    "profile loads it first, as typing its name does.\n"
    "wep keys: phrase=TEXT, key1=HEX ... key4=HEX or text-key1=TEXT ... text-key4=TEXT,\n"
    "default=1..4.\n"
    "Exit status: 0 done, 1 refused or failed (no adapter, the driver refused),\n"
    "2 usage (nothing applied).";

// Set only by the SIGINT and SIGTERM handlers that cmd_status installs; it is volatile
// sig_atomic_t so the loop's stop test sees the handler's write.
volatile std::sig_atomic_t stop_requested = 0;

struct Common {
  std::string adapter;
  std::string instance;
};

// What a command was given after its name.
struct Command {
  // One struct is shared by all the commands, and each command binds only its own fields. A count
  // of -1 means --count was not given, which cmd_status uses to choose between one report and
  // watching.
  bool keys = false;
  bool json = false;
  bool watch = false;
  long count = -1;
  std::string profile;
  std::string mode;
  std::vector<std::string> settings;
};

// A message box of the pages, written to the error stream.
class StreamMessageBox final : public platform::MessageBox {
 public:
  explicit StreamMessageBox(std::ostream& err) : err_(err) {}
  // Every page message is printed, and a yes/no question is answered Yes (anything else OK), so no
  // command ever stops to wait for input.
  platform::MessageResult show(std::string_view text, std::string_view, platform::MessageIcon,
                               platform::MessageButtons buttons) override {
    err_ << "koralcfg: " << text << "\n";
    return buttons == platform::MessageButtons::kYesNo ? platform::MessageResult::kYes : platform::MessageResult::kOk;
  }

 private:
  std::ostream& err_;
};

// The numbers are indexes into kRateNames and kTypeNames below, so a page choice maps back to the
// same word the user typed, for example "5.5" to 3 and back to "5.5".
const std::map<std::string, int> kRates = {{"1", 0}, {"2", 1}, {"1-2", 2}, {"5.5", 3}, {"11", 4}, {"auto", 5}};
const std::map<std::string, int> kTypes = {{"adhoc", 0}, {"infrastructure", 1}, {"adhoc-demo", 2}};
const char* const kRateNames[] = {"1", "2", "1-2", "5.5", "11", "auto"};
const char* const kTypeNames[] = {"adhoc", "infrastructure", "adhoc-demo"};

std::optional<int> number(const std::string& text) {
  // Only 1 to 6 decimal digits are accepted, so atoi cannot overflow, and a sign, a space or an
  // empty value gives nothing: "07" gives 7, "-1" gives nothing.
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::atoi(text.c_str());
}

class Session {
 public:
  // context_ stays empty until find succeeds, so context() may only be called after find has
  // returned true.
  Session(const CLI::App& app, client::RegistryHelpers& registry, applet::DeviceAccess& device, platform::Loop& loop,
          Streams streams)
      : app_(app),
        registry_(registry),
        device_(device),
        loop_(loop),
        s_(streams),
        messages_(streams.err),
        resources_(client::Resources::load()) {}

  // The adapter search; false (said why) when none is ours.
  bool find(const Common& c) {
    const auto layout = client::AdapterLayout::for_version(platform::version_word(registry_.family()));
    client::AdapterIdentity identity;
    // The lambda lets choose_adapter query devices through this session's DeviceAccess while it
    // searches the registry.
    const auto failure = client::choose_adapter(
        registry_, layout,
        [this](std::string& n, std::string& d, std::string& p) { return device_.find_first_match_ex(n, d, p); },
        c.adapter, c.instance, "", identity);
    // A nonzero failure is a resource string id; when the resources hold no text for it, "no
    // adapter" is printed instead.
    if (failure != 0) {
      s_.err << "koralcfg: " << resources_.text(failure).value_or("no adapter") << "\n";
      return false;
    }
    // The context is built from the session's own message box and resources, so the pages print
    // through StreamMessageBox.
    context_.emplace(applet::AppletContext{registry_, device_, messages_, resources_, loop_, identity, true,
                                           applet::Orientation::kLandscape});
    return true;
  }
  applet::AppletContext& context() { return *context_; }
  Streams& streams() { return s_; }
  std::string text(std::uint32_t id) const { return resources_.text(id).value_or(""); }
  // A command line found wrong after parsing: said alike, nothing applied.
  int refuse(const std::string& what) const { return koral_cli::refuse(app_, what); }

 private:
  const CLI::App& app_;
  client::RegistryHelpers& registry_;
  applet::DeviceAccess& device_;
  platform::Loop& loop_;
  Streams s_;
  StreamMessageBox messages_;
  client::Resources resources_;
  std::optional<applet::AppletContext> context_;
};

// The profile the settings belong to, nothing when no stored profile has
// that name (the parameters key may name one never saved, or none at all).
std::optional<std::string> stored_profile(const applet::ConfigPage& page) {
  // A negative index means no stored profile matches the page's current name.
  if (page.selected_profile() < 0) return std::nullopt;
  return page.profile_names()[static_cast<std::size_t>(page.selected_profile())];
}

// Any mode other than 0 or 1 is shown as "128".
const char* wep_mode_name(int mode) { return mode == 0 ? "off" : mode == 1 ? "64" : "128"; }

void print_settings(std::ostream& out, const applet::ConfigPage& page) {
  const auto& n = page.settings();
  // The channel is still printed when the page disables it, but with a note that it is not used.
  out << "profile: " << stored_profile(page).value_or("(none)") << "\n"
      << "ssid: " << n.ssid << "\n"
      << "channel: " << n.channel << (page.channel_enabled() ? "" : " (not used in infrastructure mode)") << "\n"
      << "rate: " << kRateNames[n.rate_choice] << "\n"
      << "type: " << kTypeNames[n.network_type_choice] << "\n"
      << "power-save: " << (n.power_save_choice ? "on" : "off") << "\n"
      << "station: " << n.station_name << "\n";
}

nlohmann::json settings_json(const applet::ConfigPage& page) {
  const auto& n = page.settings();
  const auto profile = stored_profile(page);
  // With no stored profile, "profile" is JSON null rather than a string.
  return {{"profile", profile ? nlohmann::json(*profile) : nlohmann::json(nullptr)},
          {"ssid", n.ssid},
          {"channel", n.channel},
          {"channel-used", page.channel_enabled()},
          {"rate", kRateNames[n.rate_choice]},
          {"type", kTypeNames[n.network_type_choice]},
          {"power-save", n.power_save_choice == 1},
          {"station", n.station_name}};
}

int cmd_show(Session& session, const Command& command) {
  const bool keys = command.keys, json = command.json;
  applet::ConfigPage config(session.context());
  applet::WepPage wep(session.context());
  auto& out = session.streams().out;
  const auto w = wep.settings();
  if (json) {
    auto j = settings_json(config);
    j["wep"] = wep_mode_name(w.mode);
    if (w.mode != 0) {
      // The page counts keys from 0 and the output from 1, so a default_key of 0 is printed as 1.
      j["wep-default-key"] = w.default_key + 1;
      j["wep-keys-from"] = w.pass_phrase.empty() ? "typed keys" : "pass phrase";
      auto list = nlohmann::json::array();
      for (const auto& k : w.keys)
        list.push_back(k.empty() ? nlohmann::json(nullptr) : keys ? nlohmann::json(k) : nlohmann::json("(set)"));
      j["wep-keys"] = std::move(list);
    }
    out << j.dump(2) << "\n";
    return 0;
  }
  print_settings(out, config);
  out << "wep: " << wep_mode_name(w.mode) << "\n";
  if (w.mode != 0) {
    out << "wep-default-key: " << w.default_key + 1 << "\n"
        << "wep-keys-from: " << (w.pass_phrase.empty() ? "typed keys" : "pass phrase") << "\n";
    for (std::size_t i = 0; i < 4; ++i)
      out << "wep-key" << i + 1 << ": " << (w.keys[i].empty() ? "(none)" : keys ? w.keys[i] : "(set)") << "\n";
  }
  return 0;
}

int cmd_adapters(client::RegistryHelpers& registry, const Common& c, Streams& s) {
  const auto layout = client::AdapterLayout::for_version(platform::version_word(registry.family()));
  const auto candidates = client::candidate_list(registry, layout, c.adapter);
  if (candidates.empty()) {
    s.err << "koralcfg: " << client::Resources::load().text(client::IDS_NO_ADAPTER).value_or("no adapter") << "\n";
    return 1;
  }
  bool chosen = false;
  for (const auto& candidate : candidates) {
    // The search takes the instance named, else the first.
    const bool mark = !chosen && (c.instance.empty() || strcasecmp(candidate.name.c_str(), c.instance.c_str()) == 0);
    chosen = chosen || mark;
    s.out << (mark ? "* " : "  ") << candidate.name << "\t" << candidate.display << "\n";
  }
  return 0;
}

int cmd_profiles(Session& session, const Command&) {
  applet::ConfigPage config(session.context());
  for (const auto& name : config.profile_names()) session.streams().out << name << "\n";
  return 0;
}

// Applies both pages as OK on the sheet does.
int finish(applet::ConfigPage& config, applet::WepPage* wep) {
  bool ok = config.apply();
  // wep->apply() is written first in the &&, so it runs even when the config page failed to apply;
  // either failure gives 1.
  if (wep) ok = wep->apply() && ok;
  return ok ? 0 : 1;
}

int cmd_apply(Session& session, const Command& command) {
  const std::string& name = command.profile;
  applet::ConfigPage config(session.context());
  applet::WepPage wep(session.context());
  // Choosing a profile on the config page also loads it into the WEP page, so both pages apply the
  // same profile.
  config.on_profile_chosen([&](const std::string& key) { wep.load(key); });
  bool known = false;
  // The name is matched ignoring case; a name that is not stored ends the command with 1 before
  // either page changes.
  for (const auto& n : config.profile_names()) known = known || strcasecmp(n.c_str(), name.c_str()) == 0;
  if (!known) {
    session.streams().err << "koralcfg: no profile named \"" << name << "\"\n";
    return 1;
  }
  config.enter_profile_name(name);
  const int status = finish(config, &wep);
  // The name printed is the one the page now holds, after it took the typed name.
  if (status == 0) session.streams().out << "applied profile " << config.settings().profile_name << "\n";
  return status;
}

int cmd_set(Session& session, const Command& command) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::optional<std::string> profile;
  for (const auto& a : command.settings) {
    const auto eq = a.find('=');
    if (eq == std::string::npos) return session.refuse("not KEY=VALUE: " + a);
    // The profile is split off so that it is entered before any other value, whatever the order of
    // the words: "ssid=x profile=home" loads home and then sets ssid to x. If profile is given
    // twice, the last one wins.
    if (a.compare(0, eq, "profile") == 0) profile = a.substr(eq + 1);
    else pairs.emplace_back(a.substr(0, eq), a.substr(eq + 1));
  }
  applet::ConfigPage config(session.context());
  // A stored profile is loaded as typing its name on the page loads it, by
  // both pages; the values given then change it. Nothing is written or sent
  // before every value has been taken by the page.
  std::optional<applet::WepPage> wep;
  if (profile) {
    const auto& names = config.profile_names();
    const bool stored = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& n) { return strcasecmp(n.c_str(), profile->c_str()) == 0; });
    if (stored) {
      // The WEP page is created only for a stored profile, so without one finish applies the
      // config page alone.
      wep.emplace(session.context());
      config.on_profile_chosen([&](const std::string& key) { wep->load(key); });
    }
    // A name the page refuses has already been explained through the message box; exit 2 means
    // nothing was applied.
    if (!config.enter_profile_name(*profile)) return 2;
  }
  for (const auto& [key, value] : pairs) {
    if (key == "ssid") {
      if (!config.set_ssid(value)) return 2;
    } else if (key == "channel") {
      const auto n = number(value);
      // The channel must lie within the adapter's range: with a range of 1 to 11, "12" is refused
      // and "07" becomes 7.
      if (!n || *n < config.channels().first || *n > config.channels().last)
        return session.refuse("the adapter's channels are " + std::to_string(config.channels().first) + " to " +
                              std::to_string(config.channels().last));
      config.set_channel(*n);
    } else if (key == "rate") {
      const auto r = kRates.find(value);
      if (r == kRates.end()) return session.refuse("rate is 1, 2, 1-2, 5.5, 11 or auto");
      config.set_rate_choice(r->second);
    } else if (key == "type") {
      const auto t = kTypes.find(value);
      if (t == kTypes.end()) return session.refuse("type is adhoc, infrastructure or adhoc-demo");
      // adhoc-demo has index 2, so it is refused when the page offers only two network types.
      if (t->second >= config.network_type_choices())
        return session.refuse("the third network type is not offered (AdhocDemoMode)");
      config.set_network_type_choice(t->second);
    } else if (key == "power-save") {
      if (value != "on" && value != "off") return session.refuse("power-save is on or off");
      config.set_power_save(value == "on");
    } else {
      return session.refuse("unknown setting: " + key);
    }
  }
  // The WEP page is passed to finish only when a stored profile created it.
  const int status = finish(config, wep ? &*wep : nullptr);
  if (status == 0) print_settings(session.streams().out, config);
  return status;
}

int cmd_wep(Session& session, const Command& command) {
  // The command line let only these through.
  const std::map<std::string, int> modes = {{"off", 0}, {"64", 1}, {"128", 2}};
  // The IsMember check in run lets only off, 64 and 128 through, so this lookup always finds the
  // mode.
  const auto mode = modes.find(command.mode);
  applet::WepPage wep(session.context());
  wep.set_mode(mode->second);
  // The page's first exchange with its controls is over before anything
  // is typed, so a key given here is checked, never quietly dropped.
  wep.validate();
  std::optional<int> default_key;
  bool text_keys = false, hex_keys = false;
  std::vector<std::pair<int, std::string>> keys;
  std::optional<std::string> phrase;
  for (const auto& setting : command.settings) {
    const auto eq = setting.find('=');
    if (eq == std::string::npos) return session.refuse("not KEY=VALUE: " + setting);
    const std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
    // This test follows the '=' test, so a bare word is reported as not KEY=VALUE even with wep
    // off; with wep off, every key is refused.
    if (mode->second == 0) return session.refuse("wep off takes no keys");
    if (key == "phrase") {
      if (value.empty() || value.size() > applet::kMaxPassPhrase)
        return session.refuse("a pass phrase is 1 to " + std::to_string(applet::kMaxPassPhrase) + " characters");
      phrase = value;
    } else if (key == "default") {
      const auto n = number(value);
      if (!n || *n < 1 || *n > 4) return session.refuse("default is 1 to 4");
      // The user counts from 1 and the page from 0, so default=2 selects slot 1.
      default_key = *n - 1;
    } else if (key.size() == 4 && key.rfind("key", 0) == 0 && key[3] >= '1' && key[3] <= '4') {
      keys.emplace_back(key[3] - '1', value);
      hex_keys = true;
    } else if (key.size() == 9 && key.rfind("text-key", 0) == 0 && key[8] >= '1' && key[8] <= '4') {
      keys.emplace_back(key[8] - '1', value);
      text_keys = true;
    } else {
      return session.refuse("unknown wep setting: " + key);
    }
  }
  // Mixed key kinds, or keys given together with a phrase, are refused before any field is set on
  // the page.
  if (text_keys && hex_keys) return session.refuse("keys are all hexadecimal or all text");
  if (phrase && !keys.empty()) return session.refuse("keys come from a pass phrase or are typed, not both");
  if (mode->second != 0) {
    if (phrase) {
      wep.set_entry_choice(applet::WepPage::kByPassPhrase);
      wep.set_field_text(applet::WepPage::kPassPhrase, *phrase);
    } else if (!keys.empty()) {
      wep.set_entry_choice(applet::WepPage::kByKeys);
      wep.set_key_format(text_keys ? applet::WepPage::kText : applet::WepPage::kHex);
      // All four fields are cleared first, so a slot that is not given ends up empty instead of
      // keeping its old key.
      for (int f = 0; f < 4; ++f) wep.set_field_text(f, "");
      for (const auto& [slot, value] : keys)
        if (!wep.set_field_text(slot, value)) return session.refuse("not a hexadecimal key: " + value);
    }
    if (default_key) wep.set_default_key(*default_key);
  }
  // A key of the wrong length is refused with the page's message.
  if (!wep.validate()) return 2;
  if (!wep.apply()) return 1;
  session.streams().out << "wep: " << command.mode
                        << (mode->second ? ", default key " + std::to_string(wep.default_key() + 1) : "") << "\n";
  return 0;
}

// Local time, to the second, as a log line carries it.
std::string time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // 32 bytes hold the date, the time and the numeric UTC offset.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

// The page shows 5 for 5.5 Mb/s.
double rate_mbps(int shown) { return shown == 5 ? 5.5 : shown; }

int cmd_status(Session& session, const Command& command) {
  const bool json = command.json;
  const long count = command.count;
  // --count alone also means watching. With --count 0, the loop below has no count to reach, so
  // only a signal stops it.
  const bool watch = command.watch || count >= 0;
  applet::LinkPage link(session.context());
  auto& out = session.streams().out;
  auto print = [&] {
    if (json) {
      const nlohmann::json j = {{"time", time_now()},
                                {"link", link.link_text()},
                                {"status", link.last_status()},
                                {"quality", link.quality_text()},
                                {"quality-bar", link.quality_bar()},
                                {"signal", link.signal_text()},
                                {"signal-bar", link.signal_bar()},
                                {"rate", rate_mbps(link.rate())},
                                {"channel", link.channel()},
                                {"sent", link.sent_activity()},
                                {"received", link.received_activity()},
                                {"radio", link.radio_on()}};
      out << j.dump() << "\n";
    } else {
      if (watch) out << "time: " << time_now() << "\n";
      out << "link: " << link.link_text() << "\n"
          << "quality: " << link.quality_text() << " [" << link.quality_bar() << "/" << applet::LinkPage::kBarMax
          << "]\n"
          << "signal: " << link.signal_text() << " [" << link.signal_bar() << "/" << applet::LinkPage::kBarMax << "]\n"
          << "rate: " << rate_mbps(link.rate()) << " Mb/s\nchannel: " << link.channel() << "\n"
          << "activity: " << link.sent_activity() << " sent, " << link.received_activity() << " received\n"
          << "radio: " << (link.radio_on() ? "on" : "off") << "\n";
    }
    out.flush();
  };
  long shown = 0;
  // A report is printed each time the page reports a change; text reports are separated by a blank
  // line, while JSON reports are one per line with nothing between them.
  link.add_listener([&](const applet::PageEvent& e) {
    if (e.kind != applet::PageEvent::Kind::kChanged) return;
    if (shown++ > 0 && !json) out << "\n";
    print();
  });
  if (!watch) {
    // A single report: the exit status is 1 when the page's last status is nonzero.
    link.refresh();
    return link.last_status() == 0 ? 0 : 1;
  }
  // The lambdas capture nothing, so they convert to plain signal handlers; all they do is set the
  // flag.
  std::signal(SIGINT, [](int) { stop_requested = 1; });
  std::signal(SIGTERM, [](int) { stop_requested = 1; });
  link.activate();
  // The loop stops on a signal, or once count reports have been printed when count is positive;
  // the one-year bound means in practice there is no limit.
  session.context().loop.run_until([&] { return stop_requested || (count > 0 && shown >= count); },
                                   std::chrono::hours(24 * 365));
  link.deactivate();
  return 0;
}

// How long a scan is given before its results are read: the firmware
// visits every channel of the band.
constexpr std::chrono::milliseconds kScanWait{2000};

// The networks a USB adapter hears, strongest first.
int cmd_scan(Session& session, const Command& command) {
  applet::AppletContext& context = session.context();
  auto& out = session.streams().out;
  {
    // Each exchange lives only in its own block, so none is held while the loop waits for the
    // scan.
    applet::DeviceExchange exchange(context.device, context.identity.wanted_description);
    if (!exchange.is_open() || !applet::start_survey(exchange)) {
      session.streams().err << "koralcfg: the adapter did not scan (only a USB adapter lists the networks it hears, "
                               "and only with its radio on)\n";
      return 1;
    }
  }
  // The loop keeps running, not blocked, for the whole time the firmware scans.
  context.loop.run_for(kScanWait);
  std::optional<std::vector<applet::SurveyedNetwork>> networks;
  {
    applet::DeviceExchange exchange(context.device, context.identity.wanted_description);
    networks = applet::read_survey(exchange);
  }
  if (!networks) {
    session.streams().err << "koralcfg: the adapter did not list the networks it heard\n";
    return 1;
  }
  const auto type = [](const applet::SurveyedNetwork& n) { return n.infrastructure ? "infrastructure" : "adhoc"; };
  if (command.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& n : *networks) {
      list.push_back({{"ssid", n.ssid},
                      {"bssid", applet::bssid_text(n.bssid)},
                      {"channel", n.channel},
                      {"signal", n.signal},
                      {"wep", n.wep},
                      {"type", type(n)}});
    }
    out << list.dump() << "\n";
    return 0;
  }
  char line[160];
  std::snprintf(line, sizeof line, "%-32s  %-17s  %7s  %6s  %-3s  %s\n", "SSID", "BSSID", "CHANNEL", "SIGNAL", "WEP",
                "TYPE");
  out << line;
  for (const auto& n : *networks) {
    std::snprintf(line, sizeof line, "%-32s  %-17s  %7d  %6d  %-3s  %s\n", n.ssid.c_str(),
                  applet::bssid_text(n.bssid).c_str(), n.channel, n.signal, n.wep ? "yes" : "no", type(n));
    out << line;
  }
  // When no network was heard, the header is still printed, followed by this note.
  if (networks->empty()) out << "(no network heard)\n";
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, client::RegistryHelpers& registry, applet::DeviceAccess& device,
        platform::Loop& loop, Streams streams) {
  Common c;
  Command command;
  auto app = koral_cli::make_app("koralcfg",
                                 "The applet's pages from a shell: the wireless settings of the adapter the\n"
                                 "applet's search finds, through KORALIOC.");
  app->add_option("--adapter", c.adapter, "The adapter whose description holds TEXT")->type_name("TEXT");
  app->add_option("--instance", c.instance, "Its instance")->type_name("NAME");
  // The options above may follow the command too.
  app->fallthrough();
  app->add_subcommand("adapters", "The adapters of ours the search sees; * marks the one chosen");
  app->add_subcommand("profiles", "The profile names, the current one first");
  auto* show = app->add_subcommand("show", "The settings the adapter starts with");
  show->add_flag("--keys", command.keys, "The WEP keys too");
  show->add_flag("--json", command.json, "As one JSON object");
  app->add_subcommand("apply", "Load the profile and apply it to the registry and the running adapter")
      ->add_option("PROFILE", command.profile)
      ->required();
  app->add_subcommand("set", "Change settings and apply them")
      ->add_option("KEY=VALUE", command.settings, "profile, ssid, channel, rate, type, power-save")
      ->required();
  auto* wep = app->add_subcommand("wep", "WEP mode and keys (from a pass phrase or typed), applied");
  wep->add_option("MODE", command.mode)->required()->check(CLI::IsMember({"off", "64", "128"}));
  wep->add_option("KEY=VALUE", command.settings, "phrase, key1..key4, text-key1..text-key4, default");
  auto* status =
      app->add_subcommand("status", "The link status page's values, once or every second (each with its time)");
  status->add_flag("--watch", command.watch, "Every second until interrupted");
  // CLI11 refuses a value outside 0 to 999999 during the parse, so cmd_status never sees one.
  status->add_option("--count", command.count, "Every second, N times")->check(CLI::Range(0L, 999999L));
  status->add_flag("--json", command.json, "One JSON object a line");
  app->add_subcommand("scan", "The networks a USB adapter hears, strongest first (a site survey)")
      ->add_flag("--json", command.json, "As one JSON array");
  // At most one command; an unknown word is refused as not expected.
  app->require_subcommand(0, 1);
  app->footer(kFooter);
  // parse has already printed help, the version or the refusal, and returns the exit code main
  // should give.
  if (const auto done = koral_cli::parse(*app, args)) return *done;
  if (app->get_subcommands().empty()) {
    return koral_cli::refuse(*app, "no command: give adapters, profiles, show, apply, set, wep, status or scan");
  }
  const std::string name = app->get_subcommands().front()->get_name();
  // adapters runs without a Session, so it still lists candidates even when no adapter could be
  // chosen.
  if (name == "adapters") return cmd_adapters(registry, c, streams);
  using Handler = int (*)(Session&, const Command&);
  const std::map<std::string, Handler> handlers = {{"profiles", cmd_profiles}, {"show", cmd_show}, {"apply", cmd_apply},
                                                   {"set", cmd_set},           {"wep", cmd_wep},   {"status", cmd_status},
                                                   {"scan", cmd_scan}};
  Session session(*app, registry, device, loop, streams);
  // find has already printed why no adapter was found; the exit is 1 before any page is built.
  if (!session.find(c)) return 1;
  // Every other command word is in handlers, so at always finds the name.
  return handlers.at(name)(session, command);
}

}  // namespace koralcfg
