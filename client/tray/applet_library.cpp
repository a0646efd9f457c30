#include "client/tray/applet_library.h"

#include <dlfcn.h>

#include <cstdlib>

#include "client/applet/applet.h"

namespace tray {

KoralCfgLibrary::KoralCfgLibrary(std::string name) : name_(std::move(name)) {
  if (name_.empty()) {
    const char* set = std::getenv("KORAL_CFG_LIBRARY");
    name_ = set && *set ? set : "libkoralcfg.so";
  }
}

KoralCfgLibrary::~KoralCfgLibrary() { unload(); }

bool KoralCfgLibrary::load() {
  if (handle_) return configure_ != nullptr;
  // The applet keeps its windows' library and their Qt objects for the
  // process's life once it has shown a sheet: it is never unloaded for real.
  handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle_) return false;
  configure_ = reinterpret_cast<ConfigureFn>(::dlsym(handle_, "Configure"));
  if (!configure_) unload();
  return configure_ != nullptr;
}

int KoralCfgLibrary::configure(int action, const std::string& description, const std::string& instance,
                               const std::string& word) {
  if (!configure_) return 0;
  const applet::ConfigureRequest request{description.c_str(), instance.c_str(), word.c_str()};
  const char* status = nullptr;
  return configure_(action, &request, &status);
}

void KoralCfgLibrary::unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  configure_ = nullptr;
}

}  // namespace tray
