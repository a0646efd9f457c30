// The status monitor's part of the tray window: the poll, the icon and its
// tip, the radio state, the mouse on the icon and the wireless service check.
#include <array>
#include <cstdlib>

#include "client/tray/link_icons.h"
#include "client/tray/tray_window.h"
#include "drivers/core/requests/oids.h"

namespace tray {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr std::uint8_t kAdHocDemo = 3;
constexpr std::uint8_t kInfrastructure = 1;
constexpr std::uint32_t kLinkConnected = 1;
constexpr int kClickSlop = 16;

// The driver's quality byte as the tray shows it: a signed value, -1 unknown;
// what lies beyond the scale is held at its ends.
int quality_of(std::uint8_t value) {
  const int q = static_cast<std::int8_t>(value);
  if (q < 0) return kQualityUnknown;
  return q > kQualityBest ? kQualityBest : q;
}

}  // namespace

void TrayWindow::start_poll_timer() {
  if (poll_timer_) s_.loop.cancel(poll_timer_);
  std::weak_ptr<bool> alive = alive_;
  poll_timer_ = s_.loop.add_periodic(kPollPeriod, [this, alive] {
    if (auto a = alive.lock(); a && *a) poll();
  });
}

void TrayWindow::poll() {
  // A tick that comes while the last one still runs (from a nested loop) is skipped.
  if (polling_now_ || ended_) return;
  polling_now_ = true;
  device_.new_event();
  if (!ticked_once_) {
    ticked_once_ = true;
    s_.shell.show_window(false);
    if (line_.has("CONFIGURE") || line_.has("INSTALL")) post([this] { command(ID_CONFIGURE); });
  }

  OpenAdapter open;
  std::string description;
  if (device_.find_first_match_ex(open.name, description, open.parameters))
    open.handle = device_.open(open.name, open.cookie);
  if (open.handle != -1) {
    const int handle = open.handle;
    // Failed requests are not checked: each leaves its preset.
    std::array<std::uint8_t, 1> type{kAdHocDemo};
    device_.ioctl(handle, OID_PRIV_GET_NETWORK_TYPE, type);
    if (type[0] == kAdHocDemo) {
      quality_ = kQualityBest;
    } else {
      std::array<std::uint8_t, 4> state{4, 0, 0, 0};
      device_.ioctl(handle, OID_PRIV_LINK_STATE, state);
      quality_ = 0;
      if (applet::get_u32(state) == kLinkConnected) {
        if (type[0] == kInfrastructure) {
          std::array<std::uint8_t, 1> quality{0};
          device_.ioctl(handle, OID_PRIV_LINK_QUALITY, quality);
          quality_ = quality_of(quality[0]);
        } else {
          quality_ = kQualityBest;
        }
      }
    }
    // The icon update's radio request rides on this opening: one exchange
    // a second instead of two.
    if (!icon_present_) add_icon(&open);
    else update_icon(&open);
    device_.close(open.name, open.cookie, open.handle);
    missed_polls_ = 0;
  } else if (icon_present_ && ++missed_polls_ > kMissesBeforeRemoval) {
    remove_icon();
  }

  if (pressed_ != 0 && ++pressed_ > 2 && near_click_point() && !double_clicked_ && !menu_showing_)
    post([this] { icon_message(kLongPress); });
  polling_now_ = false;
}

void TrayWindow::update_icon(const OpenAdapter* open) {
  std::array<std::uint8_t, 4> radio{};
  applet::put_u32(radio, radio_wanted_ ? 1 : 0);
  if (open) {
    device_.ioctl(open->handle, OID_PRIV_GET_RADIO, radio);
    store_radio(open->parameters, static_cast<long>(applet::get_u32(radio)));
  } else if (std::string name, description, parameters; device_.find_first_match_ex(name, description, parameters)) {
    std::uint32_t cookie = 0;
    if (const int handle = device_.open(name, cookie); handle != -1) {
      device_.ioctl(handle, OID_PRIV_GET_RADIO, radio);
      device_.close(name, cookie, handle);
    }
    store_radio(parameters, static_cast<long>(applet::get_u32(radio)));
  }
  radio_wanted_ = applet::get_u32(radio) != 0;
  check_radio_items(extended_menu_.value_or(0));
  if (radio_reported_ != radio_wanted_) {
    radio_reported_ = radio_wanted_;
    s_.shell.radio_shown(radio_wanted_);
  }

  const LinkIcon chosen = choose_link_icon(radio_wanted_, quality_, pressed_ != 0);
  current_icon_ = chosen.icon;
  if (shown_icon_ == chosen.icon && shown_quality_ == quality_ && shown_tip_id_ == chosen.tip) return;
  if (!icon_present_) return;
  const std::string tip = link_tip(s_.resources, chosen.tip, quality_);
  if (!s_.shell.modify_icon(chosen.icon, tip)) return;
  shown_icon_ = chosen.icon;
  shown_quality_ = quality_;
  shown_tip_id_ = chosen.tip;
  shown_tip_ = tip;
}

void TrayWindow::store_radio(const std::string& parameters, long value) {
  // Kept in step with the driver; written only when it differs from what
  // the key is known to hold, so that a steady state costs the registry
  // nothing each second.
  if (parameters.empty() || stored_radio_ == std::make_pair(parameters, value)) return;
  if (s_.registry.write_number(HKLM, parameters, kEnableRadio, value)) stored_radio_.emplace(parameters, value);
}

void TrayWindow::add_icon(const OpenAdapter* open) {
  const std::string tip = title_.substr(0, 63);
  if (!s_.shell.add_icon(current_icon_, tip)) return;
  icon_present_ = true;
  // The new icon shows the title: the update tells it everything again.
  shown_icon_.reset();
  shown_tip_ = tip;
  update_icon(open);
}

void TrayWindow::remove_icon() {
  s_.shell.delete_icon();
  icon_present_ = false;
  quality_ = kQualityUnknown;
  shown_icon_.reset();
  shown_tip_.clear();
  // An adapter that comes back may come with other settings.
  stored_radio_.reset();
}

bool TrayWindow::check_managed() { return managed_here(device_, s_.registry, s_.service_state); }

bool TrayWindow::near_click_point() const {
  const Point at = s_.shell.cursor();
  return std::abs(at.x - click_point_.x) < kClickSlop && std::abs(at.y - click_point_.y) < kClickSlop;
}

void TrayWindow::icon_message(std::uint32_t code) {
  if (ended_) return;
  device_.new_event();
  switch (code) {
    case WM_LBUTTONDOWN: button_down(false); break;
    case WM_RBUTTONDOWN: button_down(true); break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      pressed_ = 0;
      update_icon();
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: double_click(); break;
    case kSingleClick: single_click(); break;
    case kLongPress:
      right_button_ = true;
      single_click();
      break;
    default: break;
  }
}

void TrayWindow::button_down(bool right) {
  if (!extended_menu_) extended_menu_ = s_.shell.ctrl_and_shift_held() ? 1 : 0;
  right_button_ = right;
  double_clicked_ = false;
  if (click_timer_) s_.loop.cancel(click_timer_);
  click_timer_ = 0;
  if (!menu_showing_) {
    click_point_ = s_.shell.cursor();
    std::weak_ptr<bool> alive = alive_;
    click_timer_ = s_.loop.add_timer(kClickTime, [this, alive] {
      if (auto a = alive.lock(); a && *a) click_timer_expired();
    });
  }
  pressed_ = 1;
  update_icon();
}

void TrayWindow::click_timer_expired() {
  click_timer_ = 0;
  if (near_click_point() && !double_clicked_ && !menu_showing_) post([this] { icon_message(kSingleClick); });
}

void TrayWindow::double_click() {
  double_clicked_ = true;
  right_button_ = false;
  if (click_timer_) s_.loop.cancel(click_timer_);
  click_timer_ = 0;
  pressed_ = 0;
  update_icon();
  if (!menu_showing_) open_page(kStatusPage);
}

void TrayWindow::single_click() {
  menu_showing_ = true;
  pressed_ = 0;
  update_icon();
  const int extended = extended_menu_.value_or(0);
  menu_to_show_ = right_button_ ? (extended == 1 ? 2 : 0) : extended;
  pop_up_menu();
  menu_showing_ = false;
}

}  // namespace tray
