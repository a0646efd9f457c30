#pragma once
// KORALCFG loaded by name for one opening ($KORAL_CFG_LIBRARY, else
// "libkoralcfg.so" as the loader finds it) and its exported Configure called.

#include <string>

#include "client/tray/tray_ports.h"

namespace tray {

class KoralCfgLibrary final : public AppletLibrary {
 public:
  // `name`: the library file or name; empty: from the environment.
  explicit KoralCfgLibrary(std::string name = {});
  ~KoralCfgLibrary() override;

  bool load() override;
  int configure(int action, const std::string& description, const std::string& instance,
                const std::string& word) override;
  void unload() override;

  const std::string& name() const { return name_; }

 private:
  using ConfigureFn = int (*)(int, const void*, const char**);
  std::string name_;
  void* handle_ = nullptr;
  ConfigureFn configure_ = nullptr;
};

}  // namespace tray
