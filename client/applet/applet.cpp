/*
 * Serves the applet's two entry points, Control Panel messages and the Configure call. Both record
 * which one called and then go through search_and_run. That method picks the adapter using the
 * registry layout and shows the failure text when none is found. Otherwise it builds an
 * AppletContext and runs a ConfigSheet through the presenter. configure also starts or stops the
 * tray program for the install and remove command words.
 */
#include "client/applet/applet.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace applet {
namespace {

std::string text_or_empty(const char* text) { return text ? text : ""; }

// Copies at most size - 1 bytes and always writes the terminator, so size must be at least 1; a
// 40-byte name going into the 32-byte field keeps 31 bytes.
void copy_text(char* to, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

}  // namespace

std::intptr_t Applet::cpl_applet(std::uint32_t message, std::intptr_t, std::intptr_t param2) {
  // Set on every message, so the sheet's context can tell Control Panel use apart from Configure.
  from_control_panel_ = true;
  switch (message) {
    case CPL_INIT:
      help_file_ = kHelpFile;
      return 1;
    case CPL_GETCOUNT:
      return 1;
    case CPL_INQUIRE:
      if (auto* info = reinterpret_cast<CplInfo*>(param2))
        *info = CplInfo{static_cast<std::int32_t>(kAppletIconId), static_cast<std::int32_t>(kAppletNameId),
                        static_cast<std::int32_t>(kAppletInfoId), 0};
      return 0;
    case CPL_SELECT:
      return 1;
    case CPL_DBLCLK:
      help_file_ = kHelpFile;
      search_and_run(wanted_description_, "", false);
      // Non-zero tells the Control Panel the applet could not open: no
      // adapter, or its driver out of reach (the message box said which).
      return adapter_found_ ? 0 : 1;
    case CPL_NEWINQUIRE:
      if (auto* info = reinterpret_cast<NewCplInfo*>(param2)) {
        std::memset(info, 0, sizeof *info);
        info->size = sizeof *info;
        // Zero when the resources hold no such icon.
        info->icon = s_.resources.icon(kAppletIconId) ? kAppletIconId : 0;
        info->data = kAppletIconId;
        std::string name = s_.resources.text(kAppletNameId).value_or("");
        // An empty name, or one that begins with a space, gets the fixed product word put in
        // front.
        if (name.empty() || name.front() == ' ') name = "Quillon" + name;
        copy_text(info->name, sizeof info->name, name);
        copy_text(info->info, sizeof info->info, s_.resources.text(kAppletInfoId).value_or(""));
      }
      return 0;
    default:
      return 0;
  }
}

int Applet::configure(int action, const ConfigureRequest* request, const char** status) {
  from_control_panel_ = false;
  const char* ignored = nullptr;
  // A null status binds the reference to a local, so the writes below need no null checks.
  const char*& out = status ? *status : ignored;
  out = STATUS_SUCCESSFUL;
  if (action < 1 || action > 3) {
    out = STATUS_FAILED;
    return 0;
  }
  action_ = action;
  const ConfigureRequest r = request ? *request : ConfigureRequest{nullptr, nullptr, nullptr};
  wanted_description_ = text_or_empty(r.description);
  command_word_ = text_or_empty(r.command_word);
  // Only actions 2 and 3 use the instance name.
  const std::string instance = action >= 2 ? text_or_empty(r.instance_name) : "";

  bool install = false;
  if (action == 3 && ::strcasecmp(command_word_.c_str(), "INSTALL") == 0) {
    s_.tray.start();
    install = true;
  } else if (action == 3 && ::strcasecmp(command_word_.c_str(), "REMOVE") == 0) {
    s_.tray.stop();
    // Removal stops the tray program and returns without searching for an adapter.
    return 1;
  }

  help_file_ = kHelpFile;
  const auto result = search_and_run(wanted_description_, instance, install);
  if (!adapter_found_) {
    out = STATUS_FAILED;
  } else if (result && *result == SheetResult::kCancel) {
    out = STATUS_USERCANCEL;
  }
  // An install that ends in failure or cancel stops the tray program it started.
  if (install && std::strcmp(out, STATUS_SUCCESSFUL) != 0) s_.tray.stop();
  return 1;
}

std::optional<SheetResult> Applet::search_and_run(const std::string& description, const std::string& instance,
                                                  bool install) {
  const auto layout = client::AdapterLayout::for_version(platform::version_word(s_.registry.family()));
  client::AdapterIdentity identity;
  const auto find_ex = [this](std::string& name, std::string& desc, std::string& parameters) {
    return s_.device.find_first_match_ex(name, desc, parameters);
  };
  const std::uint32_t failure =
      client::choose_adapter(s_.registry, layout, find_ex, description, instance, "", identity);
  adapter_found_ = failure == 0;
  if (failure != 0) {
    s_.presenter.messages().show(s_.resources.text(failure).value_or(""), kSettingsCaption,
                                 platform::MessageIcon::kStop);
    return std::nullopt;
  }
  // A silent install needs only the search, so no sheet opens.
  if (install && identity.silent_install) return std::nullopt;

  AppletContext context{s_.registry,           s_.device,           s_.presenter.messages(), s_.resources,
                        s_.presenter.loop(),   identity,            from_control_panel_,     s_.presenter.orientation()};
  auto sheet = ConfigSheet::create(context, action_, command_word_);
  if (!sheet) return std::nullopt;
  // Counts only sheets that were actually created and run.
  ++sheets_run_;
  return s_.presenter.run(*sheet);
}

}  // namespace applet
