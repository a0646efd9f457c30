// The exports of libkoralcfg.so with C linkage, as the Control Panel, the
// tray program and setup programs call them. One application object per
// loaded library, made at the first call.

#include <cstdint>
#include <memory>

#include "client/applet/applet.h"
#include "client/applet/console_presenter.h"
#include "client/applet/install_entry.h"

namespace {

struct ApplicationObject {
  platform::Registry registry{platform::Registry::default_location()};
  client::RegistryHelpers helpers{registry, platform::windows_family()};
  applet::KoralIoc device;
  std::unique_ptr<applet::SheetPresenter> presenter = applet::load_presenter();
  applet::TrayControl tray = applet::TrayControl::from_environment(helpers);
  client::Resources resources = client::Resources::load();
  applet::Applet applet{applet::AppletServices{helpers, device, *presenter, tray, resources}};
};

ApplicationObject& application() {
  static ApplicationObject object;
  return object;
}

}  // namespace

#define KORALCFG_EXPORT extern "C" __attribute__((visibility("default")))

KORALCFG_EXPORT long CPlApplet(void*, unsigned message, std::intptr_t param1, std::intptr_t param2) {
  return static_cast<long>(application().applet.cpl_applet(message, param1, param2));
}

KORALCFG_EXPORT int Configure(int action, const applet::ConfigureRequest* request, const char** status) {
  return application().applet.configure(action, request, status);
}

KORALCFG_EXPORT std::uint32_t InstallAndBindAdapter(void* window, void*, const char* command, int) {
  return applet::install_and_bind_adapter(window, command, applet::netcfg_library());
}

KORALCFG_EXPORT std::uint32_t RemoveAndUnbindAdapter(void* window, void*, const char* command, int) {
  return applet::remove_and_unbind_adapter(window, command, applet::netcfg_library());
}
