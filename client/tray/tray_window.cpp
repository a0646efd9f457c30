/*
 * Holds the tray's state between a start, the commands, the registered messages and the end,
 * driving the shell, the device, the registry and the applet library through the services it is
 * given. start() reads the wanted radio state from EnableRadio, builds the menu from the resources
 * and requires the program icon, the menu and all eight link icons before it sets the title and
 * starts the poll timer. Commands open the applet on pages, switch the radio or end. Deferred work
 * goes through post(), guarded by the shared alive_ flag, and once ended_ is set, commands and
 * messages are ignored.
 */
#include "client/tray/tray_window.h"

#include <array>

#include "client/applet/about_page.h"
#include "drivers/core/requests/oids.h"

namespace tray {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr std::size_t kMaxTitle = 127;
// start() fails unless every one of these eight icons is in the resources.
constexpr std::uint32_t kLinkIcons[] = {512, 513, 514, 515, 516, 517, 518, 519};

}  // namespace

// device_ is read from s_ after s_ has been moved in, which holds only while s_ is declared before
// device_.
TrayWindow::TrayWindow(TrayServices services, CommandLine line)
    : s_(std::move(services)), device_(s_.device), line_(std::move(line)) {
  // The messages reach the window whatever else fails at its start, so
  // that a "STOP" always ends it.
  std::weak_ptr<bool> alive = alive_;
  // The callback keeps only a weak reference to alive_, so a message that arrives after the window
  // is destroyed is dropped instead of reaching a dead this.
  window_ = std::make_unique<platform::MessageWindow>(s_.loop, [this, alive](std::string_view name) {
    if (alive.lock()) message(name);
  });
}

TrayWindow::~TrayWindow() {
  *alive_ = false;
  if (poll_timer_) s_.loop.cancel(poll_timer_);
  if (click_timer_) s_.loop.cancel(click_timer_);
}

void TrayWindow::post(std::function<void()> action) {
  std::weak_ptr<bool> alive = alive_;
  s_.loop.post([alive, action = std::move(action)] {
    if (auto a = alive.lock(); a && *a) action();
  });
}

applet::AboutBox TrayWindow::about_box() {
  return applet::AboutBox{std::string("About ") + kStatusCaption,
                          {"Quillon Status Tray Applet", "1.07.29.1032", "Link quality and radio of Quillon adapters",
                           applet::kMakerName}};
}

std::string TrayWindow::find_parameters() {
  std::string name, description, parameters;
  if (!device_.find_first_match_ex(name, description, parameters)) return {};
  return parameters;
}

bool TrayWindow::start() {
  device_.new_event();
  // Defaults to on when no adapter matches or EnableRadio cannot be read; only a value that was
  // read is remembered in stored_radio_.
  long radio = 1;
  if (const auto parameters = find_parameters(); !parameters.empty()) {
    if (s_.registry.read_number(HKLM, parameters, kEnableRadio, radio)) stored_radio_.emplace(parameters, radio);
  }
  radio_wanted_ = radio != 0;
  managed_here_ = check_managed();

  const client::ResMenu* menu = s_.resources.menu(IDR_TRAY_MENU);
  bool complete = s_.resources.icon(IDI_PROGRAM) != nullptr && menu != nullptr;
  if (menu) {
    menu_ = TrayMenu(*menu);
    // Only sub-menus 1 and 0 get the managed graying and the radio check; any other sub-menu keeps
    // its built state.
    for (const int index : {1, 0}) {
      gray_managed_items(index);
      check_radio_items(index);
    }
  }
  for (const auto id : kLinkIcons) complete = complete && s_.resources.icon(id) != nullptr;
  // On failure resources_ok_ stays false, so no poll timer starts and a later taskbar-created
  // message adds no icon, but the message window still accepts a stop.
  if (!complete) {
    s_.shell.beep();
    return false;
  }
  resources_ok_ = true;

  std::string title = s_.resources.text(s_.shell.screen().taller_than_wide() ? IDS_TITLE_TALL : IDS_TITLE).value_or("");
  // An empty title, or one starting with a space such as " Wireless LAN Settings", gets "Quillon"
  // in front.
  if (title.empty() || title.front() == ' ') title = "Quillon" + title;
  if (title.size() > kMaxTitle) title.resize(kMaxTitle);
  title_ = title;
  s_.shell.set_window(title_, IDI_PROGRAM);
  start_poll_timer();
  return true;
}

void TrayWindow::activated() {
  // Only the first activation hides the window; later ones do nothing.
  if (activated_once_) return;
  activated_once_ = true;
  s_.shell.show_window(false);
}

void TrayWindow::gray_managed_items(int index) {
  menu_.enable(index, ID_CONFIGURE, managed_here_);
  menu_.enable(index, ID_WEP, managed_here_);
}

void TrayWindow::check_radio_items(int index) {
  // The group is the range ID_RADIO_ON..ID_RADIO_OFF, so both ids must lie in it in that order.
  menu_.check_radio(index, ID_RADIO_ON, ID_RADIO_OFF, radio_wanted_ ? ID_RADIO_ON : ID_RADIO_OFF);
}

void TrayWindow::command(std::uint32_t id) {
  if (ended_) return;
  device_.new_event();
  switch (id) {
    case ID_CONFIGURE: open_page(kConfigurePage); break;
    case ID_STATUS: open_page(kStatusPage); break;
    case ID_ABOUT: open_page(kAboutPage); break;
    case ID_WEP: open_page(kWepPage); break;
    case ID_RADIO_ON: set_radio(true); break;
    case ID_RADIO_OFF: set_radio(false); break;
    case ID_EXIT: end(); break;
    case ID_EXIT_ASK: {
      const ExitAnswer answer = s_.shell.ask_exit();
      // Cancel leaves the tray running even with the check box set; startup entries go only with
      // OK, the box and a callback present.
      if (!answer.ok) break;
      if (answer.dont_start_again && s_.remove_startup_entries) s_.remove_startup_entries();
      end();
      break;
    }
    default: break;
  }
}

bool TrayWindow::system_command(unsigned id) {
  // Any id in 0x990..0x99F shows the About box; false tells the caller to handle the command
  // itself.
  if (id < 0x990 || id > 0x99F) return false;
  s_.shell.show_about(about_box());
  return true;
}

void TrayWindow::message(std::string_view name) {
  if (ended_) return;
  if (name == kStopMessage) {
    end();
  } else if (name == kStartMessage) {
    // Posted, so the opening runs after this message handler has returned.
    post([this] { command(ID_CONFIGURE); });
  } else if (name == kTaskbarCreated && resources_ok_) {
    // A new notification area knows nothing of the old icon.
    device_.new_event();
    if (icon_present_) remove_icon();
    add_icon();
    start_poll_timer();
  }
}

void TrayWindow::open_page(PageFlag flag) {
  // The flag stays set until an opening consumes it, so a page asked for while the library is
  // missing is still pending later.
  pending_pages_ |= flag;
  open_applet();
}

void TrayWindow::open_applet() {
  // While Configure is still running (its sheet's loop dispatches messages), a new request raises
  // the existing sheet instead of opening a second one, and its page stays pending.
  if (applet_open_count_ > 0) {
    s_.shell.bring_forward();
    s_.broadcast(kPopupMessage);
    return;
  }
  if (!s_.applet.load()) return;
  std::string word;
  // INSTALL goes first and only once, because cut_at removes it from the line; it leaves
  // pending_pages_ untouched, so a page requested meanwhile opens next.
  if (line_.has("INSTALL")) {
    word = "INSTALL";
    line_.cut_at("INSTALL");
  } else {
    constexpr std::pair<PageFlag, const char*> kWords[] = {
        {kConfigurePage, "CONFIGURE"}, {kStatusPage, "STATUS"}, {kAboutPage, "ABOUT"}, {kWepPage, "WEP"}};
    // One page per opening, the first pending in this fixed order; e.g. with WEP and ABOUT both
    // pending, ABOUT opens and WEP waits.
    for (const auto& [flag, text] : kWords) {
      if (pending_pages_ & flag) {
        word = text;
        pending_pages_ &= ~static_cast<unsigned>(flag);
        break;
      }
    }
  }
  ++applet_open_count_;
  // Action 1 opens without a page word, action 3 on the named page.
  s_.applet.configure(word.empty() ? 1 : 3, "", "", word);
  --applet_open_count_;
  s_.shell.show_window(true);
  s_.shell.show_window(false);
  s_.applet.unload();
}

void TrayWindow::set_radio(bool on) {
  // Asking for the state already wanted sends nothing and leaves the icon alone.
  if (radio_wanted_ == on) return;
  radio_wanted_ = on;
  std::string name, description, parameters;
  if (device_.find_first_match_ex(name, description, parameters)) {
    std::uint32_t cookie = 0;
    if (const int handle = device_.open(name, cookie); handle != -1) {
      std::array<std::uint8_t, 4> value{};
      applet::put_u32(value, on ? 1 : 0);
      device_.ioctl(handle, OID_PRIV_SET_RADIO, value);
      device_.close(name, cookie, handle);
    }
    // EnableRadio is written whenever an adapter matched, even if the device could not be opened;
    // the icon is updated even without an adapter.
    store_radio(parameters, on ? 1 : 0);
  }
  update_icon();
}

void TrayWindow::pop_up_menu() {
  // Checked again at each pop-up, so a service that has stopped since start re-enables Configure
  // and WEP.
  managed_here_ = check_managed();
  gray_managed_items(menu_to_show_);
  s_.shell.bring_forward();
  std::optional<std::uint32_t> chosen;
  const bool shown = s_.shell.track_menu(menu_, menu_to_show_, s_.shell.cursor(), chosen);
  // The chosen command arrives as the window's next message, after the menu has gone.
  if (shown && chosen) post([this, id = *chosen] { command(id); });
  s_.shell.show_window(false);
}

void TrayWindow::end() {
  // Repeated calls do nothing; zeroed timer ids keep the destructor from cancelling again, and the
  // shell hears ended() only after the icon is gone.
  if (ended_) return;
  ended_ = true;
  if (poll_timer_) s_.loop.cancel(poll_timer_);
  if (click_timer_) s_.loop.cancel(click_timer_);
  poll_timer_ = click_timer_ = 0;
  if (icon_present_) remove_icon();
  s_.shell.ended();
}

}  // namespace tray
