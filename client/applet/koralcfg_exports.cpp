// The exports of libkoralcfg.so with C linkage, as the Control Panel, the
// tray program and setup programs call them. One application object per
// loaded library, made at the first call.

#include <cstdint>
#include <cstdio>
#include <exception>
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
  // Made at the first call that succeeds: one that throws leaves none, and
  // the next call tries again.
  static ApplicationObject object;
  return object;
}

// Nothing may cross the C boundary: a failure is said in one line and
// answered as each entry answers failure.
template <typename Fn, typename Result>
Result guarded(const char* entry, Result failure, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "koralcfg: %s: %s\n", entry, e.what());
  } catch (...) {
    std::fprintf(stderr, "koralcfg: %s failed for an unknown reason\n", entry);
  }
  return failure;
}

constexpr std::uint32_t ERROR_GEN_FAILURE = 31;

}  // namespace

#define KORALCFG_EXPORT extern "C" __attribute__((visibility("default")))

KORALCFG_EXPORT long CPlApplet(void*, unsigned message, std::intptr_t param1, std::intptr_t param2) {
  // Refused: CPL_INIT answers 0, a double-click non-zero, the rest 0.
  return guarded("CPlApplet", message == applet::CPL_DBLCLK ? 1L : 0L, [&] {
    return static_cast<long>(application().applet.cpl_applet(message, param1, param2));
  });
}

KORALCFG_EXPORT int Configure(int action, const applet::ConfigureRequest* request, const char** status) {
  if (status) *status = applet::STATUS_FAILED;
  return guarded("Configure", 0, [&] { return application().applet.configure(action, request, status); });
}

KORALCFG_EXPORT std::uint32_t InstallAndBindAdapter(void* window, void*, const char* command, int) {
  return guarded("InstallAndBindAdapter", ERROR_GEN_FAILURE,
                 [&] { return applet::install_and_bind_adapter(window, command, applet::netcfg_library()); });
}

KORALCFG_EXPORT std::uint32_t RemoveAndUnbindAdapter(void* window, void*, const char* command, int) {
  return guarded("RemoveAndUnbindAdapter", ERROR_GEN_FAILURE,
                 [&] { return applet::remove_and_unbind_adapter(window, command, applet::netcfg_library()); });
}
