// koralcpl: a small Control Panel. It loads the applet library by name and
// drives it as the Control Panel does, or calls its Configure and install
// entry points from a shell.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/common/command_line.h"
#include "client/applet/applet.h"

namespace {

using CplAppletFn = long (*)(void*, unsigned, std::intptr_t, std::intptr_t);
using ConfigureFn = int (*)(int, const applet::ConfigureRequest*, const char**);
using SetupFn = std::uint32_t (*)(void*, void*, const char*, int);

// Shown after the help text. Status 3 covers a library that will not load and a library that lacks
// the export a command needs.
constexpr const char* kFooter =
    "The library is libkoralcfg.so (found as the loader finds libraries) unless --library names one.\n"
    "Exit status: 0 done, 1 the applet refused or failed, 2 usage, 3 the library cannot be loaded.";

int run(int argc, char** argv) {
  auto app = koral_cli::make_app("koralcpl",
                                 "A small Control Panel: loads the applet library by name and drives it as the\n"
                                 "Control Panel does, or calls its Configure and install entry points.");
  std::string library = "libkoralcfg.so";
  app->add_option("--library", library, "The applet library to load")->type_name("FILE");
  // --library may follow the command too.
  app->fallthrough();
  app->add_subcommand("inquire", "init, count, inquire and new-inquire, stop, exit: what the applet reports");
  app->add_subcommand("open", "init, count, new-inquire, double-click (the sheet), stop, exit");
  auto* configure_command = app->add_subcommand(
      "configure", "Configure(ACTION, {DESCRIPTION, INSTANCE, WORD}); prints its result and status");
  int action = 0;
  std::string description, instance, word;
  configure_command->add_option("ACTION", action, "1, 2 or 3")->required();
  configure_command->add_option("DESCRIPTION", description);
  configure_command->add_option("INSTANCE", instance);
  configure_command->add_option("WORD", word);
  std::string text;
  app->add_subcommand("install", "InstallAndBindAdapter with that command text")
      ->add_option("TEXT", text, "\"INF OPTION\"")
      ->required();
  app->add_subcommand("remove", "RemoveAndUnbindAdapter")->add_option("OPTION", text)->required();
  // At most one command; an unknown word is refused as not expected.
  app->require_subcommand(0, 1);
  app->footer(kFooter);
  // parse gives a status when the run is already finished, as for --help or a refused line;
  // otherwise the chosen command is carried out.
  if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;
  // require_subcommand(0, 1) lets a line have no command, so that case is refused here as a usage
  // error.
  if (app->get_subcommands().empty()) {
    return koral_cli::refuse(*app, "no command: give inquire, open, configure, install or remove");
  }
  const std::string command = app->get_subcommands().front()->get_name();

  // RTLD_NOW makes unresolved symbols fail the load itself, which is reported through dlerror with
  // status 3. RTLD_LOCAL keeps the library's symbols out of later lookups.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "koralcpl: cannot load %s: %s\n", library.c_str(), ::dlerror());
    return 3;
  }
  // Names the missing export on stderr; each caller then returns 3.
  auto find = [&](const char* name) {
    void* f = ::dlsym(handle, name);
    if (!f) std::fprintf(stderr, "koralcpl: %s does not export %s\n", library.c_str(), name);
    return f;
  };

  if (command == "inquire" || command == "open") {
    auto cpl = reinterpret_cast<CplAppletFn>(find("CPlApplet"));
    if (!cpl) return 3;
    // Follows the Control Panel's order: init and count, then for each applet the inquiries, a
    // double-click for open, and a stop, with one exit at the end. An init answer of 0 ends the
    // run with 1 before anything else is sent.
    if (cpl(nullptr, applet::CPL_INIT, 0, 0) == 0) {
      std::printf("the applet refused to start\n");
      return 1;
    }
    const long count = cpl(nullptr, applet::CPL_GETCOUNT, 0, 0);
    std::printf("applets: %ld\n", count);
    // Stays true when the count is 0, so open with no applets exits 0.
    bool opened = true;
    for (long i = 0; i < count; ++i) {
      if (command == "inquire") {
        applet::CplInfo info{};
        cpl(nullptr, applet::CPL_INQUIRE, i, reinterpret_cast<std::intptr_t>(&info));
        std::printf("inquire: icon %d, name %d, information %d, data %ld\n", info.icon, info.name, info.info,
                    static_cast<long>(info.data));
      }
      applet::NewCplInfo fresh{};
      // The data value from new-inquire is passed back with the double-click and the stop for the
      // same applet.
      cpl(nullptr, applet::CPL_NEWINQUIRE, i, reinterpret_cast<std::intptr_t>(&fresh));
      std::printf("new-inquire: size %u, icon %u, data %u, name \"%s\", information \"%s\"\n", fresh.size, fresh.icon,
                  fresh.data, fresh.name, fresh.info);
      // The applet answers a double-click it could not follow with non-zero.
      if (command == "open" && cpl(nullptr, applet::CPL_DBLCLK, i, fresh.data) != 0) opened = false;
      // The stop is sent for each applet even after its double-click failed.
      cpl(nullptr, applet::CPL_STOP, i, fresh.data);
    }
    cpl(nullptr, applet::CPL_EXIT, 0, 0);
    // Flushed so the applet's lines come before the error line when both streams go to one place.
    std::fflush(stdout);
    if (!opened) std::fprintf(stderr, "koralcpl: the applet could not open its sheet\n");
    return opened ? 0 : 1;
  }

  if (command == "configure") {
    auto configure = reinterpret_cast<ConfigureFn>(find("Configure"));
    if (!configure) return 3;
    // Arguments left out are empty strings. The pointers stay valid through the call because the
    // strings outlive it.
    const applet::ConfigureRequest request{description.c_str(), instance.c_str(), word.c_str()};
    const char* status = nullptr;
    const int result = configure(action, &request, &status);
    std::printf("Configure returned %d, %s\n", result, status ? status : "(no status)");
    // Success needs a result of 1 and a status other than STATUS_FAILED; a missing status counts
    // as failure.
    return result == 1 && status && std::strcmp(status, applet::STATUS_FAILED) != 0 ? 0 : 1;
  }

  // Install and remove share one signature: only the command text is given, with null handles and
  // 0, and a result of 0 means success.
  auto setup = reinterpret_cast<SetupFn>(find(command == "install" ? "InstallAndBindAdapter" : "RemoveAndUnbindAdapter"));
  if (!setup) return 3;
  const std::uint32_t result = setup(nullptr, nullptr, text.c_str(), 0);
  std::printf("%s returned %u\n", command == "install" ? "InstallAndBindAdapter" : "RemoveAndUnbindAdapter", result);
  return result == 0 ? 0 : 1;
}

}  // namespace

// Any exception escaping run, of a known type or not, is reported and exits with 1.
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
