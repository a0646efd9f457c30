#pragma once
// The configuration page: profile names, network name, channel, rate,
// network type and power saving. It loads the parameters key when the
// sheet opens and a profile when the user picks or types a name; applying
// writes the parameters key, sends the network sequence to the driver when
// something changed and saves the values as the current profile.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/applet/page_model.h"
#include "client/applet/profile_store.h"

namespace applet {

class ConfigPage final : public PageModel {
 public:
  // Fields named in kValidationFailed events.
  enum Field { kProfileName = 0, kSsid = 1 };

  // Loads the parameters key (and the adapter's channel mask) at once.
  explicit ConfigPage(AppletContext& context);

  PageId id() const override { return PageId::kConfiguration; }
  std::uint32_t template_id() const override;

  const NetworkSettings& settings() const { return settings_; }
  // The name list, most recently used first; the current profile is selected.
  const std::vector<std::string>& profile_names() const { return names_; }
  int selected_profile() const { return selected_; }
  int max_profiles() const { return max_profiles_; }
  const ChannelRange& channels() const { return channels_; }
  // The channel is not used in infrastructure mode.
  bool channel_enabled() const { return settings_.network_type_choice != 1; }
  // 2, or 3 when the third network type is offered.
  int network_type_choices() const;
  // While this page is shown: profile name + " - " + the sheet's title.
  std::string sheet_title() const;

  // The name field changed: an existing name (any case) is selected and its
  // profile loaded; another is a new profile, put first.
  bool enter_profile_name(std::string_view name);
  void select_profile(int index);
  // At most 32 characters; false (and refused) when longer.
  bool set_ssid(std::string_view ssid);
  // Clamped to the adapter's channels.
  void set_channel(int channel);
  void set_rate_choice(int choice);
  void set_network_type_choice(int choice);
  void set_power_save(bool on);
  // The defaults, written and applied at once (and the WEP page's, through
  // the reset hook).
  bool reset_defaults();

  bool apply() override;
  void undo() override;
  bool finish() override { return apply(); }

  // Called with the key of every profile the user picks, so that the WEP
  // page loads the same profile; and when the defaults are applied.
  void on_profile_chosen(std::function<void(const std::string&)> hook) { profile_chosen_ = std::move(hook); }
  void on_reset_defaults(std::function<void()> hook) { reset_hook_ = std::move(hook); }

 private:
  void load(const std::string& key);
  void edited();
  bool save_as_profile();

  ProfileStore store_;
  NetworkSettings settings_;
  NetworkSettings last_applied_;
  ChannelRange channels_;
  std::vector<std::string> names_;
  int selected_ = -1;
  int max_profiles_ = kDefaultMaxProfiles;
  bool loaded_once_ = false;
  bool new_name_pending_ = false;
  bool adhoc_demo_ = false;
  bool applying_ = false;
  std::string loaded_key_;
  std::function<void(const std::string&)> profile_chosen_;
  std::function<void()> reset_hook_;
};

}  // namespace applet
