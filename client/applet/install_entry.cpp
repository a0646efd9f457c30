/*
 * Loads the network setup library for one call and checks the platform and the command text. It
 * then installs or removes the component through the library's functions. The bindings are
 * reviewed only when both the returned status and the result report 0. The library is closed when
 * the call returns.
 */
#include "client/applet/install_entry.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/system/windows_family.h"

namespace applet {
namespace {

constexpr std::uint32_t kSetupFlags = 3;
constexpr std::uint32_t kInstallResultPreset = 2989;

// Each byte becomes one 16-bit unit, as the system widens 8-bit text here.
std::optional<std::u16string> widen(std::string_view text) {
  // A text of 260 or more bytes would not fit with its terminator and is refused, so 259 is the
  // longest accepted.
  if (text.size() >= kSetupTextUnits) return std::nullopt;
  std::u16string out;
  for (const char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

class SetupLibrary {
 public:
  explicit SetupLibrary(const std::string& name) : handle_(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~SetupLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  SetupLibrary(const SetupLibrary&) = delete;
  SetupLibrary& operator=(const SetupLibrary&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  template <typename F>
  F find(const char* name) const {
    return reinterpret_cast<F>(::dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// The high bit of GetVersion's result marks the 95/98/ME family.
bool on_9x() { return (GetVersion() & 0x80000000u) != 0; }

}  // namespace

std::string netcfg_library() {
  if (const char* p = std::getenv("KORAL_NETCFG"); p && *p) return p;
  return "libNETCFG.so";
}

std::uint32_t install_and_bind_adapter(void* window, const char* command, const std::string& library) {
  if (on_9x()) return ERROR_APP_WRONG_OS;
  if (!command || !*command) return ERROR_INVALID_PARAMETER;
  SetupLibrary setup(library);
  if (!setup.loaded()) return ERROR_DLL_NOT_FOUND;
  // Both functions must be found before anything runs, so a library holding only one of them
  // changes nothing.
  const auto install = setup.find<NetSetupComponentInstallFn>("NetSetupComponentInstall");
  const auto review = setup.find<NetSetupReviewBindingsFn>("NetSetupReviewBindings");
  if (!install || !review) return ERROR_INVALID_DLL;

  // The file name may hold blanks itself: the option is after the last one.
  const std::string_view text(command);
  // For example, "my net.inf OPTION" splits into the file "my net.inf" and the option "OPTION".
  const auto blank = text.rfind(' ');
  if (blank == std::string_view::npos) return ERROR_INVALID_PARAMETER;
  const auto inf = widen(text.substr(0, blank));
  const auto option = widen(text.substr(blank + 1));
  // A trailing blank leaves an empty option, and a text that starts with its only blank leaves an
  // empty file name; both are refused.
  if (!inf || !option || inf->empty() || option->empty()) return ERROR_INVALID_PARAMETER;

  // The preset is nonzero, so the bindings are reviewed only when the library writes 0 into
  // result.
  std::uint32_t result = kInstallResultPreset;
  // The install path and symbols are passed as empty strings.
  const std::u16string empty;
  const std::uint32_t status =
      install(window, option->c_str(), inf->c_str(), empty.c_str(), empty.c_str(), kSetupFlags, &result);
  if (status == 0 && result == 0) review(window, 0);
  return status;
}

std::uint32_t remove_and_unbind_adapter(void* window, const char* command, const std::string& library) {
  if (on_9x()) return ERROR_APP_WRONG_OS;
  if (!command || !*command) return ERROR_INVALID_PARAMETER;
  SetupLibrary setup(library);
  if (!setup.loaded()) return ERROR_DLL_NOT_FOUND;
  const auto remove = setup.find<NetSetupComponentRemoveFn>("NetSetupComponentRemove");
  const auto review = setup.find<NetSetupReviewBindingsFn>("NetSetupReviewBindings");
  if (!remove || !review) return ERROR_INVALID_DLL;
  // The whole command is the option, unsplit, so blanks stay in it; it is refused only when 260
  // bytes or longer.
  const auto option = widen(command);
  if (!option) return ERROR_INVALID_PARAMETER;
  std::uint32_t result = 0;
  const std::uint32_t status = remove(window, option->c_str(), kSetupFlags, &result);
  if (status == 0 && result == 0) review(window, 0);
  return status;
}

}  // namespace applet
