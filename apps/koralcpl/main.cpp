// koralcpl: a small Control Panel. It loads the applet library by name and
// drives it as the Control Panel does, or calls its Configure and install
// entry points from a shell.

#include <dlfcn.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "client/applet/applet.h"

namespace {

using CplAppletFn = long (*)(void*, unsigned, std::intptr_t, std::intptr_t);
using ConfigureFn = int (*)(int, const applet::ConfigureRequest*, const char**);
using SetupFn = std::uint32_t (*)(void*, void*, const char*, int);

void usage(std::FILE* out) {
  std::fputs(
      "usage: koralcpl [--library FILE] COMMAND\n"
      "  inquire                 init, count, inquire and new-inquire, stop, exit: what the applet reports\n"
      "  open                    init, count, new-inquire, double-click (the sheet), stop, exit\n"
      "  configure ACTION [DESCRIPTION [INSTANCE [WORD]]]\n"
      "                          Configure(ACTION, {DESCRIPTION, INSTANCE, WORD}); prints its result and status\n"
      "  install \"INF OPTION\"    InstallAndBindAdapter with that command text\n"
      "  remove OPTION           RemoveAndUnbindAdapter\n"
      "The library is libkoralcfg.so (found as the loader finds libraries) unless --library names one.\n"
      "Exit status: 0 done, 1 the applet refused or failed, 2 usage, 3 the library cannot be loaded.\n",
      out);
}

// A whole number, or nothing.
std::optional<int> action_number(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string library = "libkoralcfg.so";
  if (args.size() >= 2 && args[0] == "--library") {
    library = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    usage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  const bool known = (command == "inquire" && args.size() == 1) || (command == "open" && args.size() == 1) ||
                     (command == "configure" && args.size() >= 2 && args.size() <= 5) ||
                     ((command == "install" || command == "remove") && args.size() == 2);
  if (!known) {
    std::fprintf(stderr, "koralcpl: unknown command or wrong arguments: %s\n", command.c_str());
    usage(stderr);
    return 2;
  }
  const auto action = command == "configure" ? action_number(args[1]) : std::optional<int>(0);
  if (!action) {
    std::fprintf(stderr, "koralcpl: '%s' is no action (a number: 1, 2 or 3)\n", args[1].c_str());
    return 2;
  }

  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "koralcpl: cannot load %s: %s\n", library.c_str(), ::dlerror());
    return 3;
  }
  auto find = [&](const char* name) {
    void* f = ::dlsym(handle, name);
    if (!f) std::fprintf(stderr, "koralcpl: %s does not export %s\n", library.c_str(), name);
    return f;
  };

  if (command == "inquire" || command == "open") {
    auto cpl = reinterpret_cast<CplAppletFn>(find("CPlApplet"));
    if (!cpl) return 3;
    if (cpl(nullptr, applet::CPL_INIT, 0, 0) == 0) {
      std::printf("the applet refused to start\n");
      return 1;
    }
    const long count = cpl(nullptr, applet::CPL_GETCOUNT, 0, 0);
    std::printf("applets: %ld\n", count);
    bool opened = true;
    for (long i = 0; i < count; ++i) {
      if (command == "inquire") {
        applet::CplInfo info{};
        cpl(nullptr, applet::CPL_INQUIRE, i, reinterpret_cast<std::intptr_t>(&info));
        std::printf("inquire: icon %d, name %d, information %d, data %ld\n", info.icon, info.name, info.info,
                    static_cast<long>(info.data));
      }
      applet::NewCplInfo fresh{};
      cpl(nullptr, applet::CPL_NEWINQUIRE, i, reinterpret_cast<std::intptr_t>(&fresh));
      std::printf("new-inquire: size %u, icon %u, data %u, name \"%s\", information \"%s\"\n", fresh.size, fresh.icon,
                  fresh.data, fresh.name, fresh.info);
      // The applet answers a double-click it could not follow with non-zero.
      if (command == "open" && cpl(nullptr, applet::CPL_DBLCLK, i, fresh.data) != 0) opened = false;
      cpl(nullptr, applet::CPL_STOP, i, fresh.data);
    }
    cpl(nullptr, applet::CPL_EXIT, 0, 0);
    std::fflush(stdout);
    if (!opened) std::fprintf(stderr, "koralcpl: the applet could not open its sheet\n");
    return opened ? 0 : 1;
  }

  if (command == "configure") {
    auto configure = reinterpret_cast<ConfigureFn>(find("Configure"));
    if (!configure) return 3;
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i].c_str() : ""; };
    const applet::ConfigureRequest request{arg(2), arg(3), arg(4)};
    const char* status = nullptr;
    const int result = configure(*action, &request, &status);
    std::printf("Configure returned %d, %s\n", result, status ? status : "(no status)");
    return result == 1 && status && std::strcmp(status, applet::STATUS_FAILED) != 0 ? 0 : 1;
  }

  auto setup = reinterpret_cast<SetupFn>(find(command == "install" ? "InstallAndBindAdapter" : "RemoveAndUnbindAdapter"));
  if (!setup) return 3;
  const std::uint32_t result = setup(nullptr, nullptr, args[1].c_str(), 0);
  std::printf("%s returned %u\n", command == "install" ? "InstallAndBindAdapter" : "RemoveAndUnbindAdapter", result);
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "koralcpl: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "koralcpl: failed for an unknown reason\n");
  }
  return 1;
}
