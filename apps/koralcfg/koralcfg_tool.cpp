#include "apps/koralcfg/koralcfg_tool.h"

#include <strings.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "client/applet/config_page.h"
#include "client/applet/link_page.h"
#include "client/applet/wep_page.h"

namespace koralcfg {

const char* const kUsage =
    "usage: koralcfg [--adapter TEXT] [--instance NAME] COMMAND ...\n"
    "  profiles                    the profile names, the current one first\n"
    "  show [--keys]               the settings the adapter starts with (--keys: the WEP keys too)\n"
    "  apply PROFILE               load the profile and apply it to the registry and the running adapter\n"
    "  set KEY=VALUE...            change settings and apply them; keys:\n"
    "                                profile=NAME ssid=TEXT channel=N rate=1|2|1-2|5.5|11|auto\n"
    "                                type=adhoc|infrastructure|adhoc-demo power-save=on|off\n"
    "  wep off|64|128 [phrase=TEXT] [key1=HEX ... key4=HEX] [text-key1=TEXT ...] [default=1..4]\n"
    "                              WEP mode and keys (from a pass phrase or typed), applied\n"
    "  status [--watch] [--count N]\n"
    "                              the link status page's values, once or every second\n"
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

void print_settings(std::ostream& out, const applet::ConfigPage& page) {
  const auto& n = page.settings();
  out << "profile: " << n.profile_name << "\n"
      << "ssid: " << n.ssid << "\n"
      << "channel: " << n.channel << (page.channel_enabled() ? "" : " (not used in infrastructure mode)") << "\n"
      << "rate: " << kRateNames[n.rate_choice] << "\n"
      << "type: " << kTypeNames[n.network_type_choice] << "\n"
      << "power-save: " << (n.power_save_choice ? "on" : "off") << "\n"
      << "station: " << n.station_name << "\n";
}

int cmd_show(Session& session, const std::vector<std::string>& args) {
  bool keys = false;
  for (const auto& a : args) {
    if (a != "--keys") return usage(session.streams(), "show takes only --keys");
    keys = true;
  }
  applet::ConfigPage config(session.context());
  applet::WepPage wep(session.context());
  auto& out = session.streams().out;
  print_settings(out, config);
  const auto w = wep.settings();
  out << "wep: " << (w.mode == 0 ? "off" : w.mode == 1 ? "64" : "128") << "\n";
  if (w.mode != 0) {
    out << "wep-default-key: " << w.default_key + 1 << "\n"
        << "wep-keys-from: " << (w.pass_phrase.empty() ? "typed keys" : "pass phrase") << "\n";
    for (std::size_t i = 0; i < 4; ++i)
      out << "wep-key" << i + 1 << ": " << (w.keys[i].empty() ? "(none)" : keys ? w.keys[i] : "(set)") << "\n";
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
  for (const auto& a : args) {
    const auto eq = a.find('=');
    if (eq == std::string::npos) return usage(session.streams(), "not KEY=VALUE: " + a);
    pairs.emplace_back(a.substr(0, eq), a.substr(eq + 1));
  }
  applet::ConfigPage config(session.context());
  // Every value is checked before anything is written or sent.
  applet::NetworkSettings wanted = config.settings();
  std::optional<std::string> profile;
  for (const auto& [key, value] : pairs) {
    if (key == "profile") {
      if (value.empty() || value.size() > applet::kMaxProfileTextBytes || value.find('\\') != std::string::npos)
        return usage(session.streams(), "a profile name is 1 to 128 characters without a backslash");
      profile = value;
    } else if (key == "ssid") {
      if (value.size() > applet::kMaxSsidBytes) return usage(session.streams(), "an SSID is at most 32 characters");
      wanted.ssid = value;
    } else if (key == "channel") {
      const auto n = number(value);
      if (!n || *n < config.channels().first || *n > config.channels().last)
        return usage(session.streams(), "the adapter's channels are " + std::to_string(config.channels().first) +
                                            " to " + std::to_string(config.channels().last));
      wanted.channel = *n;
    } else if (key == "rate") {
      const auto r = kRates.find(value);
      if (r == kRates.end()) return usage(session.streams(), "rate is 1, 2, 1-2, 5.5, 11 or auto");
      wanted.rate_choice = r->second;
    } else if (key == "type") {
      const auto t = kTypes.find(value);
      if (t == kTypes.end()) return usage(session.streams(), "type is adhoc, infrastructure or adhoc-demo");
      if (t->second >= config.network_type_choices() && t->second != 2)
        return usage(session.streams(), "type " + value + " is not offered");
      wanted.network_type_choice = t->second;
    } else if (key == "power-save") {
      if (value != "on" && value != "off") return usage(session.streams(), "power-save is on or off");
      wanted.power_save_choice = value == "on";
    } else {
      return usage(session.streams(), "unknown setting: " + key);
    }
  }
  if (wanted.network_type_choice == 2 && config.network_type_choices() < 3)
    return usage(session.streams(), "the third network type is not offered (AdhocDemoMode)");
  if (profile) config.enter_profile_name(*profile);
  config.set_ssid(wanted.ssid);
  config.set_network_type_choice(wanted.network_type_choice);
  config.set_channel(wanted.channel);
  config.set_rate_choice(wanted.rate_choice);
  config.set_power_save(wanted.power_save_choice == 1);
  const int status = finish(config, nullptr);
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
        return usage(session.streams(), "a pass phrase is 1 to 127 characters");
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

int cmd_status(Session& session, const std::vector<std::string>& args) {
  bool watch = false;
  long count = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--watch") {
      watch = true;
    } else if (args[i] == "--count" && i + 1 < args.size() && number(args[i + 1])) {
      count = *number(args[++i]);
      watch = true;
    } else {
      return usage(session.streams(), "status takes --watch and --count N");
    }
  }
  applet::LinkPage link(session.context());
  auto& out = session.streams().out;
  auto print = [&] {
    out << "link: " << link.link_text() << "\n"
        << "quality: " << link.quality_text() << " [" << link.quality_bar() << "/15]\n"
        << "signal: " << link.signal_text() << " [" << link.signal_bar() << "/15]\n"
        << "rate: " << link.rate() << " Mb/s\nchannel: " << link.channel() << "\n"
        << "activity: " << link.sent_activity() << " sent, " << link.received_activity() << " received\n"
        << "radio: " << (link.radio_on() ? "on" : "off") << "\n";
    out.flush();
  };
  long shown = 0;
  link.add_listener([&](const applet::PageEvent& e) {
    if (e.kind != applet::PageEvent::Kind::kChanged) return;
    if (shown++ > 0) out << "\n";
    print();
  });
  if (!watch) {
    link.refresh();
    return link.link_text().find("Status=") == std::string::npos ? 0 : 1;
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
  const auto h = handlers.find(command);
  if (h == handlers.end()) return usage(streams, "unknown command: " + command);
  Session session(registry, device, loop, streams);
  if (!session.find(c)) return 1;
  return h->second(session, args);
}

}  // namespace koralcfg
