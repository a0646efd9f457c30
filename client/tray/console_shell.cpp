/*
 * Runs the tray's shell as plain text. attach watches an input descriptor, readable gathers its
 * bytes into lines, and run_command turns each line into a TrayWindow command or icon message. The
 * TrayShell overrides print what the window shows, one flushed line at a time. ended stops the
 * watch and runs on_end.
 */
#include "client/tray/console_shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "client/tray/tray_window.h"

namespace tray {

// Unwatching here keeps the loop from calling readable on a destroyed shell; watch_ is 0 when the
// input was never watched or has already ended.
ConsoleShell::~ConsoleShell() {
  if (loop_ && watch_) loop_->unwatch(watch_);
}

void ConsoleShell::attach(platform::Loop& loop, TrayWindow& window, std::function<void()> on_end, int input_fd) {
  loop_ = &loop;
  window_ = &window;
  on_end_ = std::move(on_end);
  struct stat st {};
  // Any other descriptor, such as a regular file, is not watched and the shell only writes; loop_,
  // window_ and on_end_ are set either way.
  if (::fstat(input_fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(input_fd))) return;
  input_fd_ = input_fd;
  watch_ = loop.watch_fd(input_fd, platform::kReadable, [this](unsigned) { readable(); });
}

void ConsoleShell::readable() {
  char buffer[256];
  const ssize_t n = ::read(input_fd_, buffer, sizeof buffer);
  // End of input or a read error stops the watch, and watch_ is zeroed so that ended and the
  // destructor do not unwatch it a second time.
  if (n <= 0) {
    loop_->unwatch(watch_);
    watch_ = 0;
    return;
  }
  pending_.append(buffer, static_cast<std::size_t>(n));
  // A partial line stays in pending_ for the next read: reads of "sta" and then "tus\nexi" run
  // status and keep "exi".
  for (auto nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
    std::string text = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    // A trailing carriage return is dropped so CRLF input works; blank lines do nothing.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!text.empty() && !run_command(text))
      line("commands: click, right-click, double-click, long-press, configure, status, about, wep, radio on, "
           "radio off, exit, remove, about-tray, or a menu command's number");
    // Once exit has ended the window, lines still in pending_ are not run.
    if (!window_ || window_->ended()) break;
  }
}

bool ConsoleShell::run_command(const std::string& text) {
  if (!window_) return false;
  static const std::map<std::string, std::uint32_t> kCommands = {
      {"configure", ID_CONFIGURE}, {"status", ID_STATUS},       {"about", ID_ABOUT},   {"wep", ID_WEP},
      {"radio on", ID_RADIO_ON},   {"radio off", ID_RADIO_OFF}, {"exit", ID_EXIT},     {"remove", ID_EXIT_ASK},
  };
  if (const auto c = kCommands.find(text); c != kCommands.end()) {
    window_->command(c->second);
  } else if (text == "click" || text == "right-click") {
    const bool right = text == "right-click";
    window_->icon_message(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
    window_->icon_message(right ? WM_RBUTTONUP : WM_LBUTTONUP);
  } else if (text == "double-click") {
    window_->icon_message(WM_LBUTTONDOWN);
    window_->icon_message(WM_LBUTTONUP);
    // The messages come in the order a real double click gives: down, up, double-click, up.
    window_->icon_message(WM_LBUTTONDBLCLK);
    window_->icon_message(WM_LBUTTONUP);
  } else if (text == "long-press") {
    window_->icon_message(kLongPress);
  } else if (text == "about-tray") {
    window_->system_command(IDM_ABOUTBOX);
  } else if (char* end = nullptr; !text.empty() && (std::strtoul(text.c_str(), &end, 10), *end == '\0')) {
    window_->command(static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10)));
  } else {
    return false;
  }
  return true;
}

void ConsoleShell::line(const std::string& text) {
  std::fprintf(output_, "%s\n", text.c_str());
  std::fflush(output_);
}

bool ConsoleShell::add_icon(std::uint32_t icon, std::string_view tip) {
  // Clearing the remembered line makes the first modify after an add print even when its text
  // matches the last one.
  last_icon_line_.clear();
  line("icon added " + std::to_string(icon) + " \"" + std::string(tip) + "\"");
  return true;
}

bool ConsoleShell::modify_icon(std::uint32_t icon, std::string_view tip) {
  // A new quality behind the same icon and tip shows nothing new.
  std::string text = "icon " + std::to_string(icon) + " \"" + std::string(tip) + "\"";
  if (text != last_icon_line_) line(text);
  last_icon_line_ = std::move(text);
  return true;
}

void ConsoleShell::delete_icon() {
  last_icon_line_.clear();
  line("icon removed");
}

void ConsoleShell::radio_shown(bool on) { line(on ? "radio on" : "radio off"); }

platform::ScreenSize ConsoleShell::screen() { return platform::screen_size(); }

void ConsoleShell::beep() { line("beep: the tray's icons or menu are missing from KORALRES"); }

bool ConsoleShell::track_menu(const TrayMenu& menu, int index, Point, std::optional<std::uint32_t>&) {
  const auto* items = menu.sub_menu(index);
  if (!items) return false;
  std::string text = "menu " + std::to_string(index) + ":";
  for (const auto& item : *items) {
    // Command 0 is a separator, written " |". An item "&Status" with command 5 that is checked
    // becomes " [5 Status (checked)]".
    if (item.command == 0) {
      text += " |";
      continue;
    }
    std::string name;
    for (const char c : item.text)
      if (c != '&') name += c;
    text += " [" + std::to_string(item.command) + " " + name + (item.checked ? " (checked)" : "") +
            (item.enabled ? "" : " (grayed)") + "]";
  }
  line(text);
  return true;
}

ExitAnswer ConsoleShell::ask_exit() {
  // Whoever types "remove" means the box too.
  line("exit question: OK, do not start again");
  return ExitAnswer{true, true};
}

void ConsoleShell::show_about(const applet::AboutBox& box) {
  std::string text = box.caption + ":";
  for (const auto& l : box.lines) text += " " + l + ";";
  // pop_back drops the last ";": caption "About" with lines "A" and "B" gives "About: A; B", and
  // with no lines the colon goes instead, giving "About".
  text.pop_back();
  line(text);
}

void ConsoleShell::ended() {
  line("ended");
  if (watch_) loop_->unwatch(watch_);
  watch_ = 0;
  if (on_end_) on_end_();
}

}  // namespace tray
