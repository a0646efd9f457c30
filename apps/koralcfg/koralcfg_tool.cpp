#include "apps/koralcfg/koralcfg_tool.h"

#include <strings.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "client/applet/config_page.h"
#include "client/applet/link_page.h"
#include "client/applet/wep_page.h"
#include "client/common/adapter_discovery.h"

namespace koralcfg {

const char* const kUsage =
    "usage: koralcfg [--adapter TEXT] [--instance NAME] COMMAND ...\n"
    "  adapters                    the adapters of ours the search sees; * marks the one chosen\n"
    "  profiles                    the profile names, the current one first\n"
    "  show [--keys] [--json]      the settings the adapter starts with (--keys: the WEP keys too)\n"
    "  apply PROFILE               load the profile and apply it to the registry and the running adapter\n"
    "  set KEY=VALUE...            change settings and apply them; keys:\n"
    "                                profile=NAME ssid=TEXT channel=N rate=1|2|1-2|5.5|11|auto\n"
    "                                type=adhoc|infrastructure|adhoc-demo power-save=on|off\n"
    "                              profile=NAME of a stored profile loads it first, as typing its name does\n"
    "  wep off|64|128 [phrase=TEXT] [key1=HEX ... key4=HEX] [text-key1=TEXT ...] [default=1..4]\n"
    "                              WEP mode and keys (from a pass phrase or typed), applied\n"
    "  status [--watch] [--count N] [--json]\n"
    "                              the link status page's values, once or every second (each with its time);\n"
    "                              --json: one JSON object a line\n"
    "  --help\n"
    "--adapter TEXT: the adapter whose description holds TEXT; --instance NAME: its instance.\n"
    "Exit status: 0 done, 1 refused or failed (no adapter, the driver refused), 2 usage (nothing applied).\n";

namespace {

volatile std::sig_atomic_t stop_requested = 0;

struct Common {
  std::string adapter;
  std::string instance;
  std::vector<std::string> rest;
};

// A message box of the pages, written to the error stream.
class StreamMessageBox final : public platform::MessageBox {
 public:
  explicit StreamMessageBox(std::ostream& err) : err_(err) {}
  platform::MessageResult show(std::string_view text, std::string_view, platform::MessageIcon,
                               platform::MessageButtons buttons) override {
    err_ << "koralcfg: " << text << "\n";
    return buttons == platform::MessageButtons::kYesNo ? platform::MessageResult::kYes : platform::MessageResult::kOk;
  }

 private:
  std::ostream& err_;
};

const std::map<std::string, int> kRates = {{"1", 0}, {"2", 1}, {"1-2", 2}, {"5.5", 3}, {"11", 4}, {"auto", 5}};
const std::map<std::string, int> kTypes = {{"adhoc", 0}, {"infrastructure", 1}, {"adhoc-demo", 2}};
const char* const kRateNames[] = {"1", "2", "1-2", "5.5", "11", "auto"};
const char* const kTypeNames[] = {"adhoc", "infrastructure", "adhoc-demo"};

std::optional<int> number(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::atoi(text.c_str());
}

class Session {
 public:
  Session(client::RegistryHelpers& registry, applet::DeviceAccess& device, platform::Loop& loop, Streams streams)
      : registry_(registry), device_(device), loop_(loop), s_(streams), messages_(streams.err),
        resources_(client::Resources::load()) {}

  // The adapter search; false (said why) when none is ours.
  bool find(const Common& c) {
    const auto layout = client::AdapterLayout::for_version(platform::version_word(registry_.family()));
    client::AdapterIdentity identity;
    const auto failure = client::choose_adapter(
        registry_, layout,
        [this](std::string& n, std::string& d, std::string& p) { return device_.find_first_match_ex(n, d, p); },
        c.adapter, c.instance, "", identity);
    if (failure != 0) {
      s_.err << "koralcfg: " << resources_.text(failure).value_or("no adapter") << "\n";
      return false;
    }
    context_.emplace(applet::AppletContext{registry_, device_, messages_, resources_, loop_, identity, true,
                                           applet::Orientation::kLandscape});
    return true;
  }
  applet::AppletContext& context() { return *context_; }
  Streams& streams() { return s_; }
  std::string text(std::uint32_t id) const { return resources_.text(id).value_or(""); }

 private:
  client::RegistryHelpers& registry_;
  applet::DeviceAccess& device_;
  platform::Loop& loop_;
  Streams s_;
  StreamMessageBox messages_;
  client::Resources resources_;
  std::optional<applet::AppletContext> context_;
};

int usage(Streams& s, const std::string& what) {
  s.err << "koralcfg: " << what << "\n" << "Try 'koralcfg --help'.\n";
  return 2;
}

// The profile the settings belong to, nothing when no stored profile has
// that name (the parameters key may name one never saved, or none at all).
std::optional<std::string> stored_profile(const applet::ConfigPage& page) {
  if (page.selected_profile() < 0) return std::nullopt;
  return page.profile_names()[static_cast<std::size_t>(page.selected_profile())];
}

const char* wep_mode_name(int mode) { return mode == 0 ? "off" : mode == 1 ? "64" : "128"; }

void print_settings(std::ostream& out, const applet::ConfigPage& page) {
  const auto& n = page.settings();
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
  return {{"profile", profile ? nlohmann::json(*profile) : nlohmann::json(nullptr)},
          {"ssid", n.ssid},
          {"channel", n.channel},
          {"channel-used", page.channel_enabled()},
          {"rate", kRateNames[n.rate_choice]},
          {"type", kTypeNames[n.network_type_choice]},
          {"power-save", n.power_save_choice == 1},
          {"station", n.station_name}};
}

int cmd_show(Session& session, const std::vector<std::string>& args) {
  bool keys = false, json = false;
  for (const auto& a : args) {
    if (a == "--keys") keys = true;
    else if (a == "--json") json = true;
    else return usage(session.streams(), "show takes --keys and --json");
  }
  applet::ConfigPage config(session.context());
  applet::WepPage wep(session.context());
  auto& out = session.streams().out;
  const auto w = wep.settings();
  if (json) {
    auto j = settings_json(config);
    j["wep"] = wep_mode_name(w.mode);
    if (w.mode != 0) {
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

int cmd_profiles(Session& session, const std::vector<std::string>& args) {
  if (!args.empty()) return usage(session.streams(), "profiles takes no arguments");
  applet::ConfigPage config(session.context());
  for (const auto& name : config.profile_names()) session.streams().out << name << "\n";
  return 0;
}

// Applies both pages as OK on the sheet does.
int finish(applet::ConfigPage& config, applet::WepPage* wep) {
  bool ok = config.apply();
  if (wep) ok = wep->apply() && ok;
  return ok ? 0 : 1;
}

int cmd_apply(Session& session, const std::vector<std::string>& args) {
  if (args.size() != 1) return usage(session.streams(), "apply takes one profile name");
  applet::ConfigPage config(session.context());
  applet::WepPage wep(session.context());
  config.on_profile_chosen([&](const std::string& key) { wep.load(key); });
  bool known = false;
  for (const auto& n : config.profile_names()) known = known || strcasecmp(n.c_str(), args[0].c_str()) == 0;
  if (!known) {
    session.streams().err << "koralcfg: no profile named \"" << args[0] << "\"\n";
    return 1;
  }
  config.enter_profile_name(args[0]);
  const int status = finish(config, &wep);
  if (status == 0) session.streams().out << "applied profile " << config.settings().profile_name << "\n";
  return status;
}

int cmd_set(Session& session, const std::vector<std::string>& args) {
  if (args.empty()) return usage(session.streams(), "set needs KEY=VALUE");
  std::vector<std::pair<std::string, std::string>> pairs;
  std::optional<std::string> profile;
  for (const auto& a : args) {
    const auto eq = a.find('=');
    if (eq == std::string::npos) return usage(session.streams(), "not KEY=VALUE: " + a);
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
      wep.emplace(session.context());
      config.on_profile_chosen([&](const std::string& key) { wep->load(key); });
    }
    if (!config.enter_profile_name(*profile)) return 2;
  }
  for (const auto& [key, value] : pairs) {
    if (key == "ssid") {
      if (!config.set_ssid(value)) return 2;
    } else if (key == "channel") {
      const auto n = number(value);
      if (!n || *n < config.channels().first || *n > config.channels().last)
        return usage(session.streams(), "the adapter's channels are " + std::to_string(config.channels().first) +
                                            " to " + std::to_string(config.channels().last));
      config.set_channel(*n);
    } else if (key == "rate") {
      const auto r = kRates.find(value);
      if (r == kRates.end()) return usage(session.streams(), "rate is 1, 2, 1-2, 5.5, 11 or auto");
      config.set_rate_choice(r->second);
    } else if (key == "type") {
      const auto t = kTypes.find(value);
      if (t == kTypes.end()) return usage(session.streams(), "type is adhoc, infrastructure or adhoc-demo");
      if (t->second >= config.network_type_choices())
        return usage(session.streams(), "the third network type is not offered (AdhocDemoMode)");
      config.set_network_type_choice(t->second);
    } else if (key == "power-save") {
      if (value != "on" && value != "off") return usage(session.streams(), "power-save is on or off");
      config.set_power_save(value == "on");
    } else {
      return usage(session.streams(), "unknown setting: " + key);
    }
  }
  const int status = finish(config, wep ? &*wep : nullptr);
  if (status == 0) print_settings(session.streams().out, config);
  return status;
}

int cmd_wep(Session& session, const std::vector<std::string>& args) {
  if (args.empty()) return usage(session.streams(), "wep needs off, 64 or 128");
  const std::map<std::string, int> modes = {{"off", 0}, {"64", 1}, {"128", 2}};
  const auto mode = modes.find(args[0]);
  if (mode == modes.end()) return usage(session.streams(), "wep needs off, 64 or 128");
  applet::WepPage wep(session.context());
  wep.set_mode(mode->second);
  // The page's first exchange with its controls is over before anything
  // is typed, so a key given here is checked, never quietly dropped.
  wep.validate();
  std::optional<int> default_key;
  bool text_keys = false, hex_keys = false;
  std::vector<std::pair<int, std::string>> keys;
  std::optional<std::string> phrase;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const auto eq = args[i].find('=');
    if (eq == std::string::npos) return usage(session.streams(), "not KEY=VALUE: " + args[i]);
    const std::string key = args[i].substr(0, eq), value = args[i].substr(eq + 1);
    if (mode->second == 0) return usage(session.streams(), "wep off takes no keys");
    if (key == "phrase") {
      if (value.empty() || value.size() > applet::kMaxPassPhrase)
        return usage(session.streams(),
                     "a pass phrase is 1 to " + std::to_string(applet::kMaxPassPhrase) + " characters");
      phrase = value;
    } else if (key == "default") {
      const auto n = number(value);
      if (!n || *n < 1 || *n > 4) return usage(session.streams(), "default is 1 to 4");
      default_key = *n - 1;
    } else if (key.size() == 4 && key.rfind("key", 0) == 0 && key[3] >= '1' && key[3] <= '4') {
      keys.emplace_back(key[3] - '1', value);
      hex_keys = true;
    } else if (key.size() == 9 && key.rfind("text-key", 0) == 0 && key[8] >= '1' && key[8] <= '4') {
      keys.emplace_back(key[8] - '1', value);
      text_keys = true;
    } else {
      return usage(session.streams(), "unknown wep setting: " + key);
    }
  }
  if (text_keys && hex_keys) return usage(session.streams(), "keys are all hexadecimal or all text");
  if (phrase && !keys.empty()) return usage(session.streams(), "keys come from a pass phrase or are typed, not both");
  if (mode->second != 0) {
    if (phrase) {
      wep.set_entry_choice(applet::WepPage::kByPassPhrase);
      wep.set_field_text(applet::WepPage::kPassPhrase, *phrase);
    } else if (!keys.empty()) {
      wep.set_entry_choice(applet::WepPage::kByKeys);
      wep.set_key_format(text_keys ? applet::WepPage::kText : applet::WepPage::kHex);
      for (int f = 0; f < 4; ++f) wep.set_field_text(f, "");
      for (const auto& [slot, value] : keys)
        if (!wep.set_field_text(slot, value)) return usage(session.streams(), "not a hexadecimal key: " + value);
    }
    if (default_key) wep.set_default_key(*default_key);
  }
  // A key of the wrong length is refused with the page's message.
  if (!wep.validate()) return 2;
  if (!wep.apply()) return 1;
  session.streams().out << "wep: " << args[0] << (mode->second ? ", default key " + std::to_string(wep.default_key() + 1) : "")
                        << "\n";
  return 0;
}

// Local time, to the second, as a log line carries it.
std::string time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

// The page shows 5 for 5.5 Mb/s.
double rate_mbps(int shown) { return shown == 5 ? 5.5 : shown; }

int cmd_status(Session& session, const std::vector<std::string>& args) {
  bool watch = false, json = false;
  long count = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--watch") {
      watch = true;
    } else if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--count" && i + 1 < args.size() && number(args[i + 1])) {
      count = *number(args[++i]);
      watch = true;
    } else {
      return usage(session.streams(), "status takes --watch, --count N and --json");
    }
  }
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
  link.add_listener([&](const applet::PageEvent& e) {
    if (e.kind != applet::PageEvent::Kind::kChanged) return;
    if (shown++ > 0 && !json) out << "\n";
    print();
  });
  if (!watch) {
    link.refresh();
    return link.last_status() == 0 ? 0 : 1;
  }
  std::signal(SIGINT, [](int) { stop_requested = 1; });
  std::signal(SIGTERM, [](int) { stop_requested = 1; });
  link.activate();
  session.context().loop.run_until([&] { return stop_requested || (count > 0 && shown >= count); },
                                   std::chrono::hours(24 * 365));
  link.deactivate();
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& all, client::RegistryHelpers& registry, applet::DeviceAccess& device,
        platform::Loop& loop, Streams streams) {
  Common c;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (c.rest.empty() && (all[i] == "--help" || all[i] == "-h")) {
      streams.out << kUsage;
      return 0;
    }
    if (c.rest.empty() && (all[i] == "--adapter" || all[i] == "--instance")) {
      if (i + 1 >= all.size()) return usage(streams, all[i] + " needs a value");
      (all[i] == "--adapter" ? c.adapter : c.instance) = all[i + 1];
      ++i;
      continue;
    }
    c.rest.push_back(all[i]);
  }
  if (c.rest.empty()) return usage(streams, "no command");
  const std::string command = c.rest.front();
  const std::vector<std::string> args(c.rest.begin() + 1, c.rest.end());
  using Handler = int (*)(Session&, const std::vector<std::string>&);
  const std::map<std::string, Handler> handlers = {{"profiles", cmd_profiles}, {"show", cmd_show}, {"apply", cmd_apply},
                                                   {"set", cmd_set},           {"wep", cmd_wep},   {"status", cmd_status}};
  if (command == "adapters") {
    if (!args.empty()) return usage(streams, "adapters takes no arguments");
    return cmd_adapters(registry, c, streams);
  }
  const auto h = handlers.find(command);
  if (h == handlers.end()) return usage(streams, "unknown command: " + command);
  Session session(registry, device, loop, streams);
  if (!session.find(c)) return 1;
  return h->second(session, args);
}

}  // namespace koralcfg
