/*
 * Models the configuration page. It holds the editable network settings, the most-recently-used
 * list of profile names and the last applied settings, and it validates each edit before marking
 * the page changed. apply writes the settings to the adapter's parameters key and sends them to
 * the adapter when they changed. It then saves them as the current profile. undo returns to the
 * last applied state.
 */
#include "client/applet/config_page.h"

#include <strings.h>

#include <algorithm>
#include <chrono>

namespace applet {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr auto kSettleTime = std::chrono::milliseconds(3000);

bool same_name(std::string_view a, std::string_view b) {
  // Case-insensitive and only for equal lengths, so "Home" matches "HOME" but not "Home2".
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

ConfigPage::ConfigPage(AppletContext& context) : PageModel(context), store_(context.registry) {
  // The channel range is read before load, which passes channels_ to the store.
  channels_ = query_channel_range(context_.device, context_.identity.wanted_description);
  max_profiles_ = store_.max_profiles();
  names_ = store_.names(max_profiles_);
  adhoc_demo_ = store_.adhoc_demo_mode(context_.identity.parameters_key);
  load(context_.identity.parameters_key);
  // The settings as first loaded are the first undo point.
  last_applied_ = settings_;
}

std::uint32_t ConfigPage::template_id() const { return context_.orientation == Orientation::kPortrait ? 268 : 264; }

// The third choice is offered when demo mode is on, or when the loaded settings already use it, so
// that it stays selectable.
int ConfigPage::network_type_choices() const { return adhoc_demo_ || settings_.network_type_choice == 2 ? 3 : 2; }

std::string ConfigPage::sheet_title() const { return settings_.profile_name + " - " + context_.text(IDS_SHEET_TITLE); }

void ConfigPage::load(const std::string& key) {
  store_.load(key, settings_, channels_);
  // The first load is what the adapter runs with; any other key makes
  // changes that the next apply writes to the parameters key.
  const bool changed = loaded_once_ && !same_name(key, loaded_key_);
  loaded_once_ = true;
  loaded_key_ = key;
  selected_ = -1;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (same_name(names_[i], settings_.profile_name)) selected_ = static_cast<int>(i);
  PageEvent e;
  e.kind = PageEvent::Kind::kProfileLoaded;
  e.text = key;
  emit(std::move(e));
  set_changed(changed);
}

void ConfigPage::edited() { set_changed(true); }

void ConfigPage::select_profile(int index) {
  if (index < 0 || index >= static_cast<int>(names_.size())) return;
  const std::string name = names_[static_cast<std::size_t>(index)];
  const std::string key = ProfileStore::profile_key(name);
  load(key);
  // The list's name replaces the loaded one. edited() below marks the page changed whatever load
  // decided.
  settings_.profile_name = name;
  selected_ = index;
  if (profile_chosen_) profile_chosen_(key);
  edited();
}

bool ConfigPage::enter_profile_name(std::string_view name) {
  std::string_view problem;
  if (name.empty()) problem = "A profile needs a name.";
  else if (name.size() > kMaxProfileTextBytes) problem = "A profile name can be at most 128 characters long.";
  else if (name.find('\\') != std::string_view::npos) problem = "A profile name cannot hold a backslash (\\).";
  if (!problem.empty()) {
    context_.messages.show(problem, kSettingsCaption, platform::MessageIcon::kStop);
    PageEvent e;
    e.kind = PageEvent::Kind::kValidationFailed;
    e.field = kProfileName;
    emit(std::move(e));
    return false;
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // Slot 0 is skipped while a typed name is pending, since that slot holds the typed name
    // itself.
    if (same_name(names_[i], name) && !(new_name_pending_ && i == 0)) {
      select_profile(static_cast<int>(i));
      return true;
    }
  }
  // A new name; a name typed before it and never applied gives way to it.
  if (new_name_pending_ && !names_.empty()) {
    names_.front() = std::string(name);
  } else {
    // A full list drops its last name: with four allowed, [a, b, c, d] plus e gives [e, a, b, c].
    if (static_cast<int>(names_.size()) >= max_profiles_) names_.pop_back();
    names_.insert(names_.begin(), std::string(name));
    new_name_pending_ = true;
  }
  selected_ = 0;
  settings_.profile_name = std::string(name);
  edited();
  return true;
}

bool ConfigPage::set_ssid(std::string_view ssid) {
  if (ssid.size() > kMaxSsidBytes) {
    context_.messages.show("The network name (SSID) can be at most 32 characters long.", kSettingsCaption,
                           platform::MessageIcon::kStop);
    PageEvent e;
    e.kind = PageEvent::Kind::kValidationFailed;
    e.field = kSsid;
    emit(std::move(e));
    return false;
  }
  settings_.ssid = std::string(ssid);
  edited();
  return true;
}

void ConfigPage::set_channel(int channel) {
  settings_.channel = channels_.clamp(channel);
  edited();
}

void ConfigPage::set_rate_choice(int choice) {
  settings_.rate_choice = std::clamp(choice, 0, kRateChoices - 1);
  edited();
}

void ConfigPage::set_network_type_choice(int choice) {
  // Out-of-range choices are ignored, with no message.
  if (choice < 0 || choice >= network_type_choices()) return;
  settings_.network_type_choice = choice;
  edited();
}

void ConfigPage::set_power_save(bool on) {
  settings_.power_save_choice = on ? 1 : 0;
  edited();
}

bool ConfigPage::save_as_profile() {
  // The current profile first, the others after it in list order: the list
  // is kept most recently used first.
  std::vector<std::string> order{settings_.profile_name};
  for (const auto& name : names_)
    if (!same_name(name, settings_.profile_name) && static_cast<int>(order.size()) < max_profiles_)
      order.push_back(name);
  // A profile that fell off the end of the list goes with its key, only
  // now that the new list is saved.
  const auto before = store_.names(kLargestMaxProfiles);
  bool ok = store_.write_names(order, max_profiles_);
  for (const auto& old : before) {
    const bool kept = std::any_of(order.begin(), order.end(), [&](const auto& n) { return same_name(n, old); });
    if (!kept) store_.delete_profile(old);
  }
  names_ = std::move(order);
  selected_ = 0;
  // The profile write sits on the left of &&, so it runs even when the list write failed.
  ok = store_.write(ProfileStore::profile_key(settings_.profile_name), settings_) && ok;
  return ok;
}

bool ConfigPage::apply() {
  // A call made while an apply is still running returns false and writes nothing.
  if (applying_) return false;
  applying_ = true;
  const std::string& parameters = context_.identity.parameters_key;
  // The parameters key is written every time, even when nothing changed.
  bool ok = store_.write(parameters, settings_);
  if (changed()) {
    DeviceExchange exchange(context_.device, context_.identity.wanted_description);
    const ApplyResult result = apply_network_settings(exchange, settings_);
    // The reset runs the adapter's bring-up again; give it time to settle.
    if (result.ok()) context_.loop.run_for(kSettleTime);
    exchange.close();
    report_apply(result);
    ok = ok && result.failed_step == 0;
    // After a failed step the page stays changed, so a later apply sends the settings again.
    if (result.failed_step == 0) set_changed(false);
  } else {
    emit(PageEvent::Kind::kApplied);
  }
  // save_as_profile sits on the left, so a failure above does not stop the profile from being
  // saved.
  ok = save_as_profile() && ok;
  new_name_pending_ = false;
  // The parameters key now holds these settings, so a later load of another key counts as a
  // change.
  loaded_key_ = parameters;
  last_applied_ = settings_;
  applying_ = false;
  emit(PageEvent::Kind::kChanged);
  return ok;
}

void ConfigPage::undo() {
  settings_ = last_applied_;
  if (new_name_pending_) {
    // Rereading the stored list drops the unapplied new name.
    names_ = store_.names(max_profiles_);
    new_name_pending_ = false;
  }
  selected_ = -1;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (same_name(names_[i], settings_.profile_name)) selected_ = static_cast<int>(i);
  loaded_key_ = context_.identity.parameters_key;
  set_changed(false);
}

bool ConfigPage::reset_defaults() {
  const std::string station = settings_.station_name;
  settings_ = NetworkSettings{};
  settings_.station_name = station;
  settings_.channel = channels_.stored_channel(settings_.channel);
  bool found = false;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (same_name(names_[i], settings_.profile_name)) found = true;
  // A missing default profile name goes to the front of the list, and the last name is dropped
  // when the list is full.
  if (!found) {
    if (static_cast<int>(names_.size()) >= max_profiles_) names_.pop_back();
    names_.insert(names_.begin(), settings_.profile_name);
  }
  edited();
  bool ok = apply();
  // Written after apply returns, so this value follows anything apply stored under the parameters
  // key.
  context_.registry.write_number(HKLM, context_.identity.parameters_key, "WepReq", 0);
  if (reset_hook_) reset_hook_();
  return ok;
}

}  // namespace applet
