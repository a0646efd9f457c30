/*
 * Drives a ConfigSheet from a text stream. run shows and prints the start page, then passes each
 * complete input line to one command handler. This continues until end() accepts ok or cancel, or
 * until the input ends. Input that is a pipe, socket or terminal is watched through the loop;
 * anything else is read straight through in a blocking loop. load_presenter picks the window front
 * end from a shared library unless the console is asked for or the library cannot supply one.
 */
#include "client/applet/console_presenter.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system/screen.h"

namespace applet {

ConsolePresenter::ConsolePresenter(int input_fd, std::FILE* output)
    : input_fd_(input_fd), output_(output), loop_(std::make_unique<platform::RealLoop>()) {}

Orientation ConsolePresenter::orientation() {
  // Portrait when the screen reports itself taller than wide; otherwise landscape.
  return platform::screen_size().taller_than_wide() ? Orientation::kPortrait : Orientation::kLandscape;
}

void ConsolePresenter::print_page(ConfigSheet& sheet, int index) {
  auto* page = sheet.pages()[static_cast<std::size_t>(index)];
  std::fprintf(output_, "page %d: ", index);
  switch (page->id()) {
    case PageId::kConfiguration: {
      const auto& s = sheet.config().settings();
      std::fprintf(output_, "configuration: profile \"%s\", SSID \"%s\", channel %d, rate choice %d, type %d, power saving %s\n",
                   s.profile_name.c_str(), s.ssid.c_str(), s.channel, s.rate_choice, s.network_type_choice,
                   s.power_save_choice ? "on" : "off");
      break;
    }
    case PageId::kWep:
      // The default key is printed counting from 1, so index 0 shows as key 1.
      std::fprintf(output_, "WEP: mode %d, default key %d\n", sheet.wep().mode(), sheet.wep().default_key() + 1);
      break;
    case PageId::kLinkStatus:
      std::fprintf(output_, "link status: %s; quality %s; signal %s\n", sheet.link().link_text().c_str(),
                   sheet.link().quality_text().c_str(), sheet.link().signal_text().c_str());
      break;
    case PageId::kAbout:
      std::fprintf(output_, "About: driver %s, firmware %s, address %s\n", sheet.about().values().driver_version.c_str(),
                   sheet.about().values().firmware_version.c_str(), sheet.about().values().mac_address.c_str());
      break;
    case PageId::kPcCard:
      std::fprintf(output_, "PC Card: I/O base %s, interrupt %s\n", sheet.pccard()->io_base_text().c_str(),
                   sheet.pccard()->interrupt_text().c_str());
      break;
  }
  std::fflush(output_);
}

SheetResult ConsolePresenter::run(ConfigSheet& sheet) {
  SheetResult result = SheetResult::kCancel;
  bool done = false;
  // Only the sheet's own kBroughtToFront event (index -1) is printed; page events pass through
  // unprinted.
  sheet.add_listener([this](int page, const PageEvent& e) {
    if (page == -1 && e.kind == PageEvent::Kind::kBroughtToFront) {
      std::fprintf(output_, "sheet brought to the front\n");
      std::fflush(output_);
    }
  });
  sheet.show_page(sheet.start_page());
  std::fprintf(output_, "sheet open: %s\n", sheet.caption().c_str());
  print_page(sheet, sheet.current_page());

  std::string pending;
  auto command = [&](const std::string& line) {
    if (line == "ok" || line == "cancel") {
      const SheetResult wanted = line == "ok" ? SheetResult::kOk : SheetResult::kCancel;
      // end() can refuse when WEP validation fails; the sheet then stays open, done stays false
      // and reading goes on.
      if (sheet.end(wanted)) {
        result = wanted;
        done = true;
      }
    } else if (line == "apply") {
      // Applies only the page shown now; the other pages keep their edits until ok finishes them.
      sheet.pages()[static_cast<std::size_t>(sheet.current_page())]->apply();
    } else if (line.rfind("page ", 0) == 0) {
      const int count = static_cast<int>(sheet.pages().size());
      char* end = nullptr;
      const long wanted = std::strtol(line.c_str() + 5, &end, 10);
      // Refuses an empty number, trailing text and out-of-range values: "page 2x", "page " and
      // "page -1" all print the valid range, 0 to 4 when there are five pages.
      if (end == line.c_str() + 5 || *end != '\0' || wanted < 0 || wanted >= count) {
        std::fprintf(output_, "no page %s: the pages are 0 to %d\n", line.c_str() + 5, count - 1);
        std::fflush(output_);
        return;
      }
      sheet.show_page(static_cast<int>(wanted));
      print_page(sheet, sheet.current_page());
    } else if (!line.empty()) {
      std::fprintf(output_, "commands: ok, cancel, apply, page N\n");
      std::fflush(output_);
    }
  };
  // A file or /dev/null cannot be watched: its commands are taken at once,
  // and its end cancels the sheet like the end of any input.
  struct stat st {};
  // A failing fstat also takes this path, so such a descriptor is read directly instead of being
  // watched.
  if (::fstat(input_fd_, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(input_fd_))) {
    char buffer[256];
    ssize_t n;
    while (!done && (n = ::read(input_fd_, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
      // Only complete lines are handled; a partial line waits in pending, and a last line without
      // a newline is never run.
      for (auto nl = pending.find('\n'); nl != std::string::npos && !done; nl = pending.find('\n')) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        command(line);
      }
    }
    // When the input ends before ok or cancel was accepted, the sheet is cancelled.
    if (!done) sheet.end(SheetResult::kCancel);
    std::fprintf(output_, "sheet closed: %s\n", result == SheetResult::kOk ? "OK" : "Cancel");
    std::fflush(output_);
    return result;
  }
  const auto watch = loop_->watch_fd(input_fd_, platform::kReadable, [&](unsigned) {
    char buffer[256];
    const ssize_t n = ::read(input_fd_, buffer, sizeof buffer);
    // Zero (end of input) or a read error cancels the sheet and sets done, which stops the loop.
    if (n <= 0) {
      sheet.end(SheetResult::kCancel);
      done = true;
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto nl = pending.find('\n'); nl != std::string::npos && !done; nl = pending.find('\n')) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      command(line);
    }
  });
  // The timeout is a year, so in practice the loop ends only when done is set.
  loop_->run_until([&] { return done; }, std::chrono::hours(24 * 365));
  loop_->unwatch(watch);
  std::fprintf(output_, "sheet closed: %s\n", result == SheetResult::kOk ? "OK" : "Cancel");
  std::fflush(output_);
  return result;
}

std::unique_ptr<SheetPresenter> load_presenter() {
  // A non-empty KORAL_CFG_CONSOLE skips the views library altogether.
  const char* console = std::getenv("KORAL_CFG_CONSOLE");
  if (!console || !*console) {
    const char* name = std::getenv("KORAL_CFG_VIEWS");
    // An empty KORAL_CFG_VIEWS counts as unset, so the default library name is tried.
    if (void* views = ::dlopen(name && *name ? name : "libkoralcfg_views.so", RTLD_NOW | RTLD_LOCAL)) {
      using Create = SheetPresenter* (*)();
      if (auto create = reinterpret_cast<Create>(::dlsym(views, "KoralCfgCreatePresenter"))) {
        // The views library stays loaded for the process's life: its code
        // runs every sheet from here on.
        if (SheetPresenter* presenter = create()) return std::unique_ptr<SheetPresenter>(presenter);
      }
    }
  }
  // Reached when the library does not load, lacks the entry point or its factory returns null.
  return std::make_unique<ConsolePresenter>();
}

}  // namespace applet
