#include "airmast/session/airmast_dlg.h"

#include <algorithm>
#include <cstdio>

#include "airmast/session/firmware_messages.h"
#include "airmast/session/keepalive_reply.h"
#include "airmast/session/session_requests.h"
#include "airmast/session/status_word.h"

namespace airmast {

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

constexpr int kKeyReturn = 0x0D;
constexpr int kKeyEscape = 0x1B;

// Link quality tops out at 92 on its gauge; the signal level lives between
// 27 and 154. A third of the top or less is shown in the warning colours.
Gauge link_quality_gauge(int value) {
  const int v = std::min(value, 92);
  return {v, 0, 92, v * 100 / 92 <= 30};
}

Gauge signal_level_gauge(int value) {
  const int v = std::clamp(value, 27, 154);
  return {v, 27, 154, v * 100 / 154 <= 30};
}

}  // namespace

AirmastDlg::AirmastDlg(Ports ports)
    : ports_(ports),
      passwd_(*this, DialogContext{ports.boxes, ports.settings, ports.own_address, ports.children,
                                   [this] { return caption(); }}),
      chg_passwd_(*this, DialogContext{ports.boxes, ports.settings, ports.own_address, ports.children,
                                       [this] { return caption(); }}),
      comm_port_(*this,
                 DialogContext{ports.boxes, ports.settings, ports.own_address, ports.children,
                               [this] { return caption(); }},
                 ports.shell),
      local_conn_(*this,
                  DialogContext{ports.boxes, ports.settings, ports.own_address, ports.children,
                                [this] { return caption(); }},
                  ports.shell, ports.ip_change) {}

AirmastDlg::~AirmastDlg() {
  for (auto& timer : timers_) {
    if (timer) ports_.loop.cancel(*timer);
  }
  ports_.socket.set_owner(nullptr);
}

// --- timers -----------------------------------------------------------------

void AirmastDlg::set_timer(int number, int milliseconds) {
  kill_timer(number);
  const auto delay = std::chrono::milliseconds(milliseconds);
  if (number == kAlarmAnimationTimer) {
    timers_[number] = ports_.loop.add_periodic(delay, [this, number] { on_timer(number); });
  } else {
    timers_[number] = ports_.loop.add_timer(delay, [this, number] {
      // A one-shot timer is gone once it fired; its handler may arm it anew.
      timers_[number].reset();
      on_timer(number);
    });
  }
}

void AirmastDlg::kill_timer(int number) {
  if (timers_[number]) ports_.loop.cancel(*timers_[number]);
  timers_[number].reset();
}

bool AirmastDlg::timer_armed(int number) const {
  return number > 0 && number < static_cast<int>(timers_.size()) && timers_[number].has_value();
}

void AirmastDlg::on_timer(int number) {
  if (closed_) return;
  switch (number) {
    case kStartupTimer: startup(); break;
    case kAlarmAnimationTimer: animate_alarm(); break;
    case kRestartJudgeTimer: judge(true); break;
    case kConnectJudgeTimer: judge(false); break;
    case kSearchTimer: second_search_round_or_verdict(); break;
    case kReadConfigTimer: read_config(); break;
    case kKeepAliveTimer: keep_alive(); break;
    case kFirmwareRestartTimer: restart_wait(60); break;
    case kLocalConfigResendTimer:
      if (!local_config_answered_ && local_conn_.last_payload()) send_local_config(*local_conn_.last_payload(), false);
      break;
    default: break;
  }
}

bool AirmastDlg::wait(int seconds) {
  if (closed_) return false;
  ports_.loop.run_for(std::chrono::seconds(seconds));
  return !closed_;
}

bool AirmastDlg::progress_wait(std::string_view message, int seconds) {
  ports_.progress.show(progress_title_, message);
  return wait(seconds);
}

// --- opening and start-up -----------------------------------------------------

void AirmastDlg::open() {
  set_timer(kStartupTimer, 100);
  set_timer(kAlarmAnimationTimer, 200);
  show_tab(0);
}

void AirmastDlg::startup() {
  ports_.window.set_title(caption());
  const std::string address = ports_.settings.startup_address();
  if (address.empty()) {
    comm_port_.show();
    busy_ = true;
    return;
  }
  ports_.settings.remember_at_startup(address);
  connect(1);
}

void AirmastDlg::animate_alarm() {
  if (!config_loaded_) return;
  alarm_frame_ = (alarm_frame_ + 1) % 6;
  if (alarm_frame_ < 5) {
    ports_.canvas.draw(alarm_state_ == 0 ? SkinImage::AlarmQuiet : SkinImage::AlarmRaised, alarm_frame_, kAlarmRect);
  }
}

// --- connect and restart wait -------------------------------------------------

void AirmastDlg::connect(int wait_seconds) { attempt(false, wait_seconds); }

void AirmastDlg::restart_wait(int wait_seconds) { attempt(true, wait_seconds); }

void AirmastDlg::attempt(bool restart, int wait_seconds) {
  if (closed_) return;
  current_address_ = ports_.settings.current_address();
  sync_caption();
  ports_.socket.set_target(current_address_);
  ports_.socket.set_owner(this);
  busy_ = true;
  if (wait_seconds != 5) ports_.progress.create();
  const Wording w = wording();
  std::string message;
  if (restart && wait_seconds == 60) {
    progress_title_ = text(Text::RestartingTitle, w);
    message = text(Text::RestartingMessage, w);
  } else {
    progress_title_ = text(Text::ConnectingTitle, w);
    message = current_address_ + std::string(texts::kConnectingSuffix);
  }
  if (!progress_wait(message, wait_seconds)) return;
  end_session();
  if (ports_.socket.open_and_send_connect() < 0) {
    if (!progress_wait(text(Text::NoResponseCheckAddress, wording()), 5)) return;
    ports_.progress.hide();
    busy_ = false;
    return;
  }
  set_timer(restart ? kRestartJudgeTimer : kConnectJudgeTimer, 1000);
}

void AirmastDlg::judge(bool restart) {
  if (session_open_) {
    retry_count_ = 0;
    if (!progress_wait(texts::kCompletedConnection, 2)) return;
    ports_.progress.hide();
    busy_ = false;
    if (restart) {
      set_timer(kReadConfigTimer, 1000);
    } else {
      ports_.settings.set_pending_operation(PendingOperation::ReadConfig);
      ask_password();
    }
    return;
  }
  // The connect reply's own message box speaks for this case.
  if (held_elsewhere_) return;
  ++retry_count_;
  if (retry_count_ < (restart ? kRestartAttempts : kConnectAttempts)) {
    end_session();
    attempt(restart, 5);
    return;
  }
  retry_count_ = 0;
  if (!progress_wait(text(Text::NoResponseCheckAddress, wording()), 2)) return;
  ports_.progress.hide();
  busy_ = false;
}

// --- search -------------------------------------------------------------------

void AirmastDlg::search(int wait_seconds) {
  if (closed_) return;
  sync_caption();
  ports_.socket.set_target(search_target(ports_.own_address.lookup()));
  ports_.socket.set_owner(this);
  busy_ = true;
  if (wait_seconds != 2) ports_.progress.create();
  const Wording w = wording();
  progress_title_ = text(Text::SearchingTitle, w);
  const std::string searching(text(Text::SearchingMessage, w));
  if (!progress_wait(searching, wait_seconds)) return;
  search_answered_ = false;
  end_session();
  if (ports_.socket.open_and_send_search() < 0) {
    if (!progress_wait(text(Text::NoResponseRetry, wording()), 5)) return;
    ports_.progress.hide();
    busy_ = false;
    return;
  }
  if (!progress_wait(searching, 1)) return;
  set_timer(kSearchTimer, 1000);
}

void AirmastDlg::second_search_round_or_verdict() {
  if (search_round_ == 0) {
    search_round_ = 1;
    search(2);
    return;
  }
  search_round_ = 0;
  if (!search_answered_) {
    if (!progress_wait(text(Text::NoResponseRetry, wording()), 3)) return;
    ports_.progress.hide();
    busy_ = false;
    end_session();
    return;
  }
  if (!progress_wait(texts::kCompletedSearching, 3)) return;
  ports_.progress.hide();
  busy_ = false;
  local_conn_.show();
  busy_ = true;
}

// --- keep-alive and session end ----------------------------------------------

void AirmastDlg::keep_alive() {
  if (!session_open_) return;
  if (keepalive_misses_ < kKeepAliveMisses) {
    ++keepalive_misses_;
    ports_.socket.send_keepalive();
    set_timer(kKeepAliveTimer, 2000);
    return;
  }
  end_session();
  stop(text(Text::Disconnected, wording()));
}

void AirmastDlg::end_session() {
  alarm_state_ = 0;
  ports_.alarm.clear_list();
  ports_.socket.send_disconnect_and_close();
  if (session_open_) {
    ports_.canvas.invalidate(kWindowRect);
    show_tab(0);
    ports_.pages.clear_all();
  }
  session_open_ = false;
  config_loaded_ = false;
  held_elsewhere_ = false;
  current_tab_ = 0;
}

void AirmastDlg::end_live_session() {
  kill_timer(kKeepAliveTimer);
  end_session();
}

void AirmastDlg::ask_password() {
  passwd_.show();
  busy_ = true;
}

void AirmastDlg::show_tab(int tab) {
  if (tab < 0 || tab >= kTabCount) return;
  ports_.pages.show_tab(tab);
}

// --- sending ------------------------------------------------------------------

bool AirmastDlg::send_set_config(std::span<const std::uint8_t> record) {
  if (record.size() != kConfigRecordSize) return false;
  return ports_.socket.send_set_config(record.first<kConfigRecordSize>());
}

void AirmastDlg::read_config() {
  ports_.socket.send_get_config();
  ports_.socket.send_station_list();
}

void AirmastDlg::send_login(std::span<const std::uint8_t> payload) {
  if (payload.size() == LoginRequest::kSize) ports_.socket.send_login(payload.first<LoginRequest::kSize>());
}

void AirmastDlg::send_change_password(std::span<const std::uint8_t> payload) {
  if (payload.size() == ChangePasswordRequest::kSize) {
    ports_.socket.send_change_password(payload.first<ChangePasswordRequest::kSize>());
  }
}

void AirmastDlg::send_local_config(std::span<const std::uint8_t> payload, bool first) {
  if (first) {
    local_config_answered_ = false;
    set_timer(kLocalConfigResendTimer, 2000);
  }
  if (payload.size() == LocalConfigRequest::kSize) {
    ports_.socket.send_local_config(payload.first<LocalConfigRequest::kSize>());
  }
}

// --- receiving ----------------------------------------------------------------

void AirmastDlg::frame_arrived() {
  // Anything at all from the device proves it is alive, even a frame that
  // is refused afterwards.
  keepalive_misses_ = 0;
}

void AirmastDlg::frame_received(const DecodedFrame& frame) {
  if (closed_) return;
  const std::uint16_t type = frame.header.type;
  const std::span<const std::uint8_t> payload = frame.payload;
  const std::optional<std::int32_t> status = parse_status_word(payload);
  const bool failed = status && !status_succeeded(*status);
  const Wording w = wording();
  switch (type) {
    case MSG_CONNECT_RSP: on_connect_reply(payload); break;
    case MSG_LOGIN_RSP:
      if (status) on_login_reply(*status);
      break;
    case MSG_CHANGE_PASSWORD_RSP:
      if (!status) break;
      if (failed) {
        stop(texts::kFailedChangePassword);
        break;
      }
      plain(texts::kSucceedChangePassword);
      end_live_session();
      if (wait(1)) restart_wait(1);
      break;
    case MSG_SET_DEFAULTS_RSP:
      if (!status) break;
      if (failed) {
        stop(texts::kFailedDefaults);
        break;
      }
      plain(texts::kSucceedDefaults);
      end_live_session();
      break;
    case MSG_RESET_RSP:
      if (!status) break;
      if (failed) {
        stop(text(Text::FailedReset, w));
        break;
      }
      plain(text(Text::SucceedReset, w));
      end_live_session();
      if (wait(1)) restart_wait(60);
      break;
    case MSG_KEEPALIVE_RSP: on_keepalive_reply(payload); break;
    case MSG_FW_START_RSP: ports_.pages.firmware_started(); break;
    case MSG_FW_BLOCK_RSP: {
      const auto ack = FirmwareBlockReply::parse(payload);
      if (!ack) break;
      ports_.pages.firmware_block_acknowledged(ack->status, ack->block_number);
      if (ack->block_number == kFirmwareWritten && status_succeeded(ack->status)) {
        end_live_session();
        ports_.boxes.show(texts::kFirmwareCompleted, texts::kFirmwareCompletedCaption, MessageIcon::kInformation);
        set_timer(kFirmwareRestartTimer, 1000);
      }
      break;
    }
    case MSG_FW_STOP_RSP:
      if (!status) break;
      if (failed) {
        stop(texts::kFirmwareStopFail);
      } else {
        ports_.pages.firmware_stop_confirmed();
      }
      break;
    case MSG_IGNORED_32:
    case MSG_IGNORED_44: break;
    case MSG_SEARCH_RSP: {
      const auto record = SearchReplyRecord::parse(payload);
      if (record && local_conn_.add_search_reply(*record)) search_answered_ = true;
      break;
    }
    case MSG_LOCAL_CONFIG_RSP:
      if (!status) break;
      local_config_answered_ = true;
      if (failed) {
        stop(texts::kInvalidPassword);
        break;
      }
      plain(texts::kSucceedLocalConfig);
      local_conn_.hide();
      busy_ = false;
      end_session();
      if (wait(1)) restart_wait(60);
      break;
    case MSG_STATION_LIST_RSP: ports_.pages.station_table(payload); break;
    case MSG_GET_CONFIG_RSP:
      // A cut-off record is no configuration: the pages never see it.
      if (payload.size() != kConfigRecordSize) break;
      config_loaded_ = true;
      ports_.pages.load_record(payload);
      ports_.window.set_title(caption());
      sync_caption();
      break;
    case MSG_SET_CONFIG_RSP:
      if (!status) break;
      if (failed) {
        stop(texts::kFailedApply);
        set_timer(kReadConfigTimer, 1000);
        break;
      }
      plain(texts::kSucceedApply);
      ports_.settings.set_current_address(ports_.pages.access_point_address());
      end_live_session();
      if (wait(1)) restart_wait(1);
      break;
    default:
      // Requests coming back at us: known codes, nothing to do.
      break;
  }
}

void AirmastDlg::on_connect_reply(std::span<const std::uint8_t> payload) {
  const auto holder = AddressPayload::parse(payload);
  if (!holder) return;
  alarm_state_ = 0;
  const std::string address = ip_bytes_to_text(holder->address);
  if (address == ports_.own_address.lookup()) {
    session_open_ = true;
    keepalive_misses_ = 0;
    set_timer(kKeepAliveTimer, 2000);
    return;
  }
  held_elsewhere_ = true;
  std::string message(texts::kAlreadyConnected);
  message.replace(message.find("%s"), 2, address);
  stop(message);
  ports_.progress.hide();
  busy_ = false;
}

void AirmastDlg::on_login_reply(std::int32_t status) {
  const auto pending = ports_.settings.pending_operation();
  if (!status_succeeded(status)) {
    ++login_failures_;
    stop(texts::kInvalidPassword);
    // Only the login right after connecting insists; any other operation
    // is simply not done.
    if (pending == PendingOperation::ReadConfig) {
      if (login_failures_ < kLoginAttempts) {
        ask_password();
      } else {
        end_live_session();
        login_failures_ = 0;
      }
    }
    return;
  }
  login_failures_ = 0;
  if (pending) run_pending_operation();
}

void AirmastDlg::run_pending_operation() {
  const auto pending = ports_.settings.pending_operation();
  if (!pending) return;
  switch (*pending) {
    case PendingOperation::ApplyConfig:
      if (auto record = ports_.pages.build_record()) send_set_config(*record);
      break;
    case PendingOperation::FirmwareUpgrade: ports_.pages.start_firmware_upgrade(); break;
    case PendingOperation::SetDefaults: ports_.socket.send_set_defaults(); break;
    case PendingOperation::Reset: ports_.socket.send_reset(); break;
    case PendingOperation::ReadConfig: read_config(); break;
  }
}

void AirmastDlg::on_keepalive_reply(std::span<const std::uint8_t> payload) {
  keepalive_misses_ = 0;
  const auto reply = KeepAliveReply::parse(payload);
  if (!reply) return;
  ports_.pages.show_gauges(link_quality_gauge(reply->link_quality), signal_level_gauge(reply->signal_level));
  // Firmware up to 2.3 does not report alarms; whatever it sends there means nothing.
  if (ports_.pages.firmware_version() <= 0x0203 || !reply->alarm_bits) return;
  const std::uint16_t bits = *reply->alarm_bits;
  for (int which : {1, 2}) {
    const auto bit = static_cast<std::uint16_t>(which);  // bit 0 for 1, bit 1 for 2
    const bool now_set = (bits & bit) != 0;
    const bool was_set = (alarm_state_ & bit) != 0;
    if (now_set && !was_set) {
      alarm_state_ |= bit;
      ports_.alarm.alarm_raised(which);
    } else if (!now_set && was_set) {
      alarm_state_ &= static_cast<std::uint16_t>(~bit);
      ports_.alarm.alarm_cleared(which);
    }
  }
}

// --- skin ---------------------------------------------------------------------

void AirmastDlg::paint() {
  paint_skin(ports_.canvas, current_tab_);
  show_tab(current_tab_);
}

bool AirmastDlg::ignores(int hotspot, bool hovering) const {
  if (!config_loaded_) {
    if (is_tab(hotspot)) return true;
    switch (hotspot) {
      case kDisconnect:
      case kDefaultValue:
      case kReset:
      case kChangePassword: return true;
      case kAlarmIndicator: return !hovering;
      default: break;
    }
  } else if (hotspot == kConnect || hotspot == kSearch) {
    return true;
  }
  if (hotspot == kTab3 && ports_.pages.device_type() == 2) return true;
  return !hovering && hotspot == current_tab_;
}

void AirmastDlg::mouse_down(int x, int y) {
  if (busy_ || closed_) return;
  const int hotspot = hit_test(x, y);
  if (hotspot == kNoHotspot) {
    ports_.window.begin_move();
    hovered_ = kNoHotspot;
    return;
  }
  if (ignores(hotspot, false)) return;
  click(hotspot);
  if (closed_) return;
  for (int t = 0; t < kTabCount; ++t) ports_.canvas.invalidate(kHotspotRects[t]);
  hovered_ = kNoHotspot;
}

void AirmastDlg::mouse_move(int x, int y) {
  if (busy_ || closed_) return;
  const int hotspot = hit_test(x, y);
  if (hotspot == hovered_) return;
  if (hotspot != kNoHotspot && ignores(hotspot, true)) return;
  paint_hover(ports_.canvas, current_tab_, hotspot);
  hovered_ = hotspot;
}

bool AirmastDlg::swallows_key(int key_code) { return key_code == kKeyReturn || key_code == kKeyEscape; }

bool AirmastDlg::confirm(Text question) {
  const Wording w = wording();
  return ports_.boxes.show(text(question, w), text(Text::Caption, w), MessageIcon::kQuestion,
                           MessageButtons::kYesNo) == MessageResult::kYes;
}

void AirmastDlg::click(int hotspot) {
  if (is_tab(hotspot)) {
    current_tab_ = hotspot;
    show_tab(hotspot);
    return;
  }
  switch (hotspot) {
    case kConnect:
      comm_port_.show();
      busy_ = true;
      break;
    case kDisconnect:
      if (confirm(Text::AskDisconnect)) end_live_session();
      break;
    case kSearch: search(1); break;
    case kDefaultValue:
      if (confirm(Text::AskDefaults)) {
        ports_.settings.set_pending_operation(PendingOperation::SetDefaults);
        ask_password();
      }
      break;
    case kReset:
      if (confirm(Text::AskReset)) {
        ports_.settings.set_pending_operation(PendingOperation::Reset);
        ask_password();
      }
      break;
    case kChangePassword:
      chg_passwd_.show();
      busy_ = true;
      break;
    case kAbout: ports_.window.show_about(); break;
    case kExit:
    case kClose: close_requested(); break;
    case kMinimise: ports_.window.minimise(); break;
    case kAlarmIndicator:
      ports_.children.show(ChildDialog::Alarm);
      busy_ = true;
      break;
    default: break;
  }
}

// --- closing ------------------------------------------------------------------

void AirmastDlg::close_requested() {
  if (closed_) return;
  if (!web_page_opened_ && !local_conn_.web_page_opened() && !confirm(Text::AskExit)) return;
  close();
}

void AirmastDlg::close_after_web_page() {
  web_page_opened_ = true;
  close_requested();
}

void AirmastDlg::close() {
  if (session_open_) end_session();
  for (int number : {2, 1, 6, 7, 3, 4, 8, 5, 9}) kill_timer(number);
  closed_ = true;
  ports_.window.destroy();
}

void AirmastDlg::sync_caption() { ports_.socket.set_caption(std::string(caption())); }

void AirmastDlg::stop(std::string_view message) { ports_.boxes.show(message, caption(), MessageIcon::kStop); }

void AirmastDlg::plain(std::string_view message) { ports_.boxes.show(message, caption(), MessageIcon::kNone); }

}  // namespace airmast
