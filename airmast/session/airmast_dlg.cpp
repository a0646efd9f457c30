/*
 * Runs one device session for the main dialog: connecting or waiting for a restarted device,
 * searching the network, keeping the session alive, handling received frames and carrying out user
 * commands. Every wait is a timer on the shared event loop. set_timer keeps one handle per
 * DlgTimer in timers_, and progress_then shows progress text and runs a continuation later from
 * the single flow_wait_ slot, so a newly started flow replaces the one waiting. Frames come in
 * through frame_received, which sends status-only replies through the kStatusReplyRules table and
 * every other type through a switch; results reach the observer through emit. busy_ makes command
 * refuse while a flow or child dialog is running, state_ decides which commands allows permits,
 * and closed_, set by close, turns timer callbacks, frame handling and emit into no-ops.
 */
#include "airmast/session/airmast_dlg.h"

#include <algorithm>
#include <cstdio>

#include "airmast/wire/firmware_messages.h"
#include "airmast/wire/keepalive_reply.h"
#include "airmast/wire/session_requests.h"
#include "airmast/wire/status_word.h"

namespace airmast {

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Firmware up to this version sends nothing meaningful where newer firmware
// reports its alarms.
constexpr std::uint16_t kLastFirmwareWithoutAlarms = 0x0203;

// How long the progress text stands before the first connect request of a
// wait for a device to come back.
constexpr int seconds_before_first_request(RestartKind kind) { return kind == RestartKind::AfterReset ? 60 : 1; }

// Link quality tops out at 92 on its gauge; the signal level lives between
// 27 and 154. A third of the top or less is shown in the warning colours.
Gauge link_quality_gauge(int value) {
  // Only the top is clamped. The warning test uses whole percent of 92: 28 gives 30% and warns,
  // while 29 gives 31% and does not.
  const int v = std::min(value, 92);
  return {v, 0, 92, v * 100 / 92 <= 30};
}

Gauge signal_level_gauge(int value) {
  // Clamped at both ends. The percentage is taken of 154, not of the 27..154 span, so 27 gives 17%
  // and 46 gives 29%, and both warn.
  const int v = std::clamp(value, 27, 154);
  return {v, 27, 154, v * 100 / 154 <= 30};
}

}  // namespace

// Each child dialog gets its own DialogContext built from the same ports. The caption is a
// callback into this dialog, so it is read fresh each time it is needed.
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
                  ports.shell, ports.ip_change),
      skin_(*this, ports.canvas, ports.window, ports.pages) {}

AirmastDlg::~AirmastDlg() {
  // Cancels whatever is still armed so that no loop callback runs on a destroyed dialog, then
  // detaches the socket from this owner.
  for (auto& timer : timers_) {
    if (timer) ports_.loop.cancel(*timer);
  }
  if (restart_pause_) ports_.loop.cancel(*restart_pause_);
  if (flow_wait_) ports_.loop.cancel(*flow_wait_);
  ports_.socket.set_owner(nullptr);
}

// --- timers -----------------------------------------------------------------

void AirmastDlg::set_timer(DlgTimer timer, int milliseconds) {
  // Cancelling first keeps at most one handle per timer. AlarmAnimation repeats; every other timer
  // fires once.
  kill_timer(timer);
  const auto delay = std::chrono::milliseconds(milliseconds);
  if (timer == DlgTimer::AlarmAnimation) {
    slot(timer) = ports_.loop.add_periodic(delay, [this, timer] { on_timer(timer); });
  } else {
    slot(timer) = ports_.loop.add_timer(delay, [this, timer] {
      // A one-shot timer is gone once it fired; its handler may arm it anew.
      slot(timer).reset();
      on_timer(timer);
    });
  }
}

void AirmastDlg::kill_timer(DlgTimer timer) {
  // Cancels through the loop and then clears the slot, so timer_armed reads false afterwards.
  if (slot(timer)) ports_.loop.cancel(*slot(timer));
  slot(timer).reset();
}

bool AirmastDlg::timer_armed(DlgTimer timer) const { return timers_[static_cast<std::size_t>(timer)].has_value(); }

void AirmastDlg::on_timer(DlgTimer timer) {
  // Covers a callback that was already queued when close ran.
  if (closed_) return;
  switch (timer) {
    case DlgTimer::Startup: startup(); break;
    case DlgTimer::AlarmAnimation: animate_alarm(); break;
    case DlgTimer::RestartJudge: judge(true); break;
    case DlgTimer::ConnectJudge: judge(false); break;
    case DlgTimer::Search: second_search_round_or_verdict(); break;
    case DlgTimer::ReadConfig: read_config(); break;
    case DlgTimer::KeepAlive: keep_alive(); break;
    case DlgTimer::FirmwareRestart: restart_wait(RestartKind::AfterReset); break;
    case DlgTimer::LocalConfigResend: local_config_unanswered(); break;
  }
}

// The message stays up for the given seconds. Then the dialog returns to Idle, releases busy_ and
// reports NoResponse.
void AirmastDlg::give_up(Text message, int seconds) {
  progress_then(text(message, wording()), seconds, [this] {
    ports_.progress.hide();
    busy_ = false;
    state_ = SessionState::Idle;
    emit({DlgOutcome::NoResponse});
  });
}

void AirmastDlg::progress_then(std::string_view message, int seconds, std::function<void()> then) {
  if (closed_) return;
  ports_.progress.show(progress_title_, message);
  // Armed as a timer, never waited for here: the other sessions on the same
  // loop go on meanwhile. One flow at a time: a flow started anew replaces
  // the one that was waiting.
  if (flow_wait_) ports_.loop.cancel(*flow_wait_);
  // The slot is cleared before then runs, so a continuation that calls progress_then again arms a
  // fresh wait instead of cancelling the timer that is running it.
  flow_wait_ = ports_.loop.add_timer(std::chrono::seconds(seconds), [this, then = std::move(then)] {
    flow_wait_.reset();
    if (!closed_) then();
  });
}

// --- opening and start-up -----------------------------------------------------

void AirmastDlg::open() {
  // Startup runs once after 100 ms. The alarm image steps every 200 ms from now on, but draws only
  // while a configuration is loaded.
  set_timer(DlgTimer::Startup, 100);
  set_timer(DlgTimer::AlarmAnimation, 200);
  show_tab(0);
}

void AirmastDlg::startup() {
  ports_.window.set_title(caption());
  const std::string address = ports_.settings.startup_address();
  // With no remembered address, the communication-port dialog asks for one and the main window
  // stays busy.
  if (address.empty()) {
    comm_port_.show();
    busy_ = true;
    return;
  }
  ports_.settings.remember_at_startup(address);
  connect(1);
}

void AirmastDlg::animate_alarm() {
  if (!config_loaded()) return;
  // The frame counts 0 through 5. Frames 0–4 are drawn and frame 5 draws nothing, so each cycle
  // ends with one blank tick. The image is the quiet one while no alarm bit is set.
  alarm_frame_ = (alarm_frame_ + 1) % 6;
  if (alarm_frame_ < 5) {
    ports_.canvas.draw(alarm_state_ == 0 ? SkinImage::AlarmQuiet : SkinImage::AlarmRaised, alarm_frame_, kAlarmRect);
  }
}

// --- connect and restart wait -------------------------------------------------

void AirmastDlg::connect(int wait_seconds) { attempt(false, Attempt::FirstConnect, wait_seconds); }

void AirmastDlg::restart_wait(RestartKind kind) {
  // After a reset, the first connect request waits 60 s; after new settings it waits 1 s.
  attempt(true, kind == RestartKind::AfterReset ? Attempt::FirstAfterReset : Attempt::FirstAfterSettings,
          seconds_before_first_request(kind));
}

void AirmastDlg::restart_after_pause(RestartKind kind) {
  // Only one pause at a time: a new pause cancels the one pending.
  if (restart_pause_) ports_.loop.cancel(*restart_pause_);
  restart_pause_ = ports_.loop.add_timer(std::chrono::seconds(1), [this, kind] {
    restart_pause_.reset();
    if (!closed_) restart_wait(kind);
  });
}

// Every connect or restart attempt starts here. A Retry reuses the progress window already open,
// and any other kind creates it. Only the first attempt after a reset uses the restarting title
// and message; every other attempt shows the address followed by the connecting suffix.
void AirmastDlg::attempt(bool restart, Attempt kind, int wait_seconds) {
  if (closed_) return;
  const SessionState trying = restart ? SessionState::RestartWaiting : SessionState::Connecting;
  state_ = trying;
  current_address_ = ports_.settings.current_address();
  sync_caption();
  ports_.socket.set_target(current_address_);
  ports_.socket.set_owner(this);
  busy_ = true;
  if (kind != Attempt::Retry) ports_.progress.create();
  const Wording w = wording();
  std::string message;
  if (kind == Attempt::FirstAfterReset) {
    progress_title_ = text(Text::RestartingTitle, w);
    message = text(Text::RestartingMessage, w);
  } else {
    progress_title_ = text(Text::ConnectingTitle, w);
    message = current_address_ + std::string(texts::kConnectingSuffix);
  }
  progress_then(message, wait_seconds, [this, restart, trying] {
    // end_session closes any earlier socket before the new connect request. It also sets the state
    // to Idle, so the attempt's state is put back right after.
    end_session();
    state_ = trying;
    // A negative result means the request could not be sent: the message stands for 5 s, then
    // NoResponse follows.
    if (ports_.socket.open_and_send_connect() < 0) {
      give_up(Text::NoResponseCheckAddress, 5);
      return;
    }
    // One second after the request, judge looks at whether the connect reply opened the session.
    set_timer(restart ? DlgTimer::RestartJudge : DlgTimer::ConnectJudge, 1000);
  });
}

// On success, a device back from a restart has its configuration read after 1 s with no login. A
// fresh connection first sets ReadConfig as the pending operation and asks for the password, so
// the configuration is read once the login succeeds.
void AirmastDlg::judge(bool restart) {
  if (session_open()) {
    retry_count_ = 0;
    progress_then(texts::kCompletedConnection, 2, [this, restart] {
      ports_.progress.hide();
      busy_ = false;
      if (restart) {
        set_timer(DlgTimer::ReadConfig, 1000);
      } else {
        ports_.settings.set_pending_operation(PendingOperation::ReadConfig);
        ask_password();
      }
      emit({.outcome = DlgOutcome::SessionOpened, .restarted = restart});
    });
    return;
  }
  // The connect reply's own message box speaks for this case.
  if (held_elsewhere_) return;
  // The count is shared by the connect and restart waits, and each has its own limit. Each retry
  // comes 5 s after the last; past the limit, the count is reset and the attempt gives up.
  ++retry_count_;
  if (retry_count_ < (restart ? kRestartAttempts : kConnectAttempts)) {
    end_session();
    attempt(restart, Attempt::Retry, 5);
    return;
  }
  retry_count_ = 0;
  give_up(Text::NoResponseCheckAddress, 2);
}

// --- search -------------------------------------------------------------------

void AirmastDlg::search(int wait_seconds) { search_round(false, wait_seconds); }

// Searches toward a target derived from this machine's own address. After the wait, the answered
// flag is cleared and the search request sent, and the text stays one more second before the
// Search timer gives its verdict 1 s later.
void AirmastDlg::search_round(bool second, int wait_seconds) {
  if (closed_) return;
  state_ = SessionState::Searching;
  sync_caption();
  ports_.socket.set_target(search_target(ports_.own_address.lookup()));
  ports_.socket.set_owner(this);
  busy_ = true;
  if (!second) ports_.progress.create();
  const Wording w = wording();
  progress_title_ = text(Text::SearchingTitle, w);
  const std::string searching(text(Text::SearchingMessage, w));
  progress_then(searching, wait_seconds, [this, searching] {
    search_answered_ = false;
    end_session();
    state_ = SessionState::Searching;
    if (ports_.socket.open_and_send_search() < 0) {
      give_up(Text::NoResponseRetry, 5);
      return;
    }
    progress_then(searching, 1, [this] { set_timer(DlgTimer::Search, 1000); });
  });
}

void AirmastDlg::second_search_round_or_verdict() {
  // Every search has two rounds. The first timer call starts round two with a 2 s wait; the second
  // call gives the verdict and sets the round back to 0 for the next search.
  if (search_round_ == 0) {
    search_round_ = 1;
    search_round(true, 2);
    return;
  }
  search_round_ = 0;
  if (!search_answered_) {
    progress_then(text(Text::NoResponseRetry, wording()), 3, [this] {
      ports_.progress.hide();
      busy_ = false;
      end_session();
      emit({DlgOutcome::NoResponse});
    });
    return;
  }
  // When someone answered, the local connection dialog opens with the window left busy, and its
  // replies continue the flow.
  progress_then(texts::kCompletedSearching, 3, [this] {
    ports_.progress.hide();
    busy_ = false;
    state_ = SessionState::Idle;
    local_conn_.show();
    busy_ = true;
    emit({DlgOutcome::SearchAnswered});
  });
}

// --- keep-alive and session end ----------------------------------------------

void AirmastDlg::keep_alive() {
  // The timer stops quietly once the session is no longer open. Each tick counts a miss before it
  // sends, and any received frame or keep-alive reply resets the count. After kKeepAliveMisses
  // unanswered ticks, 2 s apart, the session ends.
  if (!session_open()) return;
  if (keepalive_misses_ < kKeepAliveMisses) {
    ++keepalive_misses_;
    ports_.socket.send_keepalive();
    set_timer(DlgTimer::KeepAlive, 2000);
    return;
  }
  end_session();
  stop(text(Text::Disconnected, wording()));
  emit({DlgOutcome::SessionLost});
}

void AirmastDlg::end_session() {
  // Alarm bits are forgotten here, so the next keep-alive reply raises again any alarm that is
  // still set.
  alarm_state_ = 0;
  ports_.alarm.clear_list();
  ports_.socket.send_disconnect_and_close();
  // The check comes before state_ is set to Idle below, so the pages are cleared only when the
  // session was open.
  if (session_open()) {
    skin_.back_to_first_tab();
    ports_.pages.clear_all();
  }
  state_ = SessionState::Idle;
  held_elsewhere_ = false;
}

void AirmastDlg::end_live_session() {
  // Also stops the keep-alive timer.
  kill_timer(DlgTimer::KeepAlive);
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
  // A record of any other size is refused. first<N> turns it into the fixed-size span the socket
  // takes.
  if (record.size() != kConfigRecordSize) return false;
  return ports_.socket.send_set_config(record.first<kConfigRecordSize>());
}

// Requests the configuration and the station list together. Their replies load the pages and the
// station table.
void AirmastDlg::read_config() {
  ports_.socket.send_get_config();
  ports_.socket.send_station_list();
}

void AirmastDlg::send_login(std::span<const std::uint8_t> payload) {
  if (payload.size() == LoginRequest::kSize) ports_.socket.send_login(payload.first<LoginRequest::kSize>());
}

// Sends the request once more after 2 s with no answer, and re-arms the timer. When that resend
// also goes unanswered, only busy_ is released.
void AirmastDlg::local_config_unanswered() {
  if (local_config_answered_) return;
  if (!local_config_resent_ && local_conn_.last_payload()) {
    local_config_resent_ = true;
    send_local_config(*local_conn_.last_payload(), false);
    set_timer(DlgTimer::LocalConfigResend, 2000);
    return;
  }
  // Nobody answered the resend either: the local connection dialog, still
  // open, may try again.
  busy_ = false;
}

void AirmastDlg::send_change_password(std::span<const std::uint8_t> payload) {
  if (payload.size() == ChangePasswordRequest::kSize) {
    ports_.socket.send_change_password(payload.first<ChangePasswordRequest::kSize>());
  }
}

// Only the first send resets the answered and resent flags and arms the resend timer; the resend
// passes false and keeps them.
void AirmastDlg::send_local_config(std::span<const std::uint8_t> payload, bool first) {
  if (first) {
    local_config_answered_ = false;
    local_config_resent_ = false;
    // Until the device answers, the main window takes no clicks: another
    // flow begun now would be cut off by the restart wait the answer starts.
    busy_ = true;
    set_timer(DlgTimer::LocalConfigResend, 2000);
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

namespace {

// What becomes of the session when an operation's status reply says it
// succeeded.
enum class AfterSuccess {
  EndSession,          // the session ends; the device stays as it is
  ReconnectAfterPause, // the device takes new settings and comes back at once
  WaitForRestart,      // the device restarts: the long wait for it
};

// The replies that carry only a status word, each in one row: what it
// answers, the texts for either outcome, and what follows.
struct StatusReplyRule {
  std::uint16_t type;
  DlgOperation operation;
  std::string_view (*failure)(Wording);
  std::string_view (*success)(Wording);
  AfterSuccess after;
  // On failure the configuration and the station table are read again, so
  // that every page shows the device's values.
  bool reread_on_failure;
};

constexpr StatusReplyRule kStatusReplyRules[] = {
    {MSG_CHANGE_PASSWORD_RSP, DlgOperation::ChangePassword, [](Wording) { return texts::kFailedChangePassword; },
     [](Wording) { return texts::kSucceedChangePassword; }, AfterSuccess::ReconnectAfterPause, false},
    {MSG_SET_DEFAULTS_RSP, DlgOperation::SetDefaults, [](Wording) { return texts::kFailedDefaults; },
     [](Wording) { return texts::kSucceedDefaults; }, AfterSuccess::EndSession, false},
    {MSG_RESET_RSP, DlgOperation::Reset, [](Wording w) { return text(Text::FailedReset, w); },
     [](Wording w) { return text(Text::SucceedReset, w); }, AfterSuccess::WaitForRestart, false},
    {MSG_LOCAL_CONFIG_RSP, DlgOperation::LocalConfig, [](Wording) { return texts::kInvalidPassword; },
     [](Wording) { return texts::kSucceedLocalConfig; }, AfterSuccess::WaitForRestart, false},
    {MSG_SET_CONFIG_RSP, DlgOperation::ApplyConfig, [](Wording) { return texts::kFailedApply; },
     [](Wording) { return texts::kSucceedApply; }, AfterSuccess::ReconnectAfterPause, true},
};

// A linear search over the five rows. It returns null for every type that is not status-only.
const StatusReplyRule* status_reply_rule(std::uint16_t type) {
  for (const auto& rule : kStatusReplyRules) {
    if (rule.type == type) return &rule;
  }
  return nullptr;
}

}  // namespace

// Runs only for a type with a rule; frame_received checks this before calling. An answer to the
// local configuration request stops the resend timer and releases the window, whatever the status
// says.
void AirmastDlg::on_status_reply(std::uint16_t type, std::int32_t status) {
  const StatusReplyRule& rule = *status_reply_rule(type);
  const Wording w = wording();
  if (rule.operation == DlgOperation::LocalConfig) {
    local_config_answered_ = true;
    kill_timer(DlgTimer::LocalConfigResend);
    busy_ = false;
  }
  if (!status_succeeded(status)) {
    stop(rule.failure(w));
    // When ApplyConfig fails, the pages read the device's values again after 1 s.
    if (rule.reread_on_failure) set_timer(DlgTimer::ReadConfig, 1000);
    emit({DlgOutcome::OperationFailed, rule.operation});
    return;
  }
  plain(rule.success(w));
  switch (rule.operation) {
    case DlgOperation::LocalConfig:
      // The device was never in a session with us: only the dialog closes.
      local_conn_.hide();
      busy_ = false;
      end_session();
      break;
    case DlgOperation::ApplyConfig:
      // The device comes back at the address the record gave it.
      ports_.settings.set_current_address(ports_.pages.access_point_address());
      end_live_session();
      break;
    default: end_live_session(); break;
  }
  // Every case but SetDefaults waits 1 s, then starts a restart wait: a reset or a local
  // configuration waits 60 s before its first request, and a password change or an apply waits 1
  // s. The event says whether a reconnect follows.
  if (rule.after != AfterSuccess::EndSession) {
    restart_after_pause(rule.after == AfterSuccess::WaitForRestart ? RestartKind::AfterReset
                                                                   : RestartKind::AfterNewSettings);
  }
  emit({DlgOutcome::OperationSucceeded, rule.operation, rule.after != AfterSuccess::EndSession});
}

void AirmastDlg::frame_received(const DecodedFrame& frame) {
  if (closed_) return;
  const std::uint16_t type = frame.header.type;
  const std::span<const std::uint8_t> payload = frame.payload;
  // The status word is parsed once for every branch. A status-only reply whose word cannot be
  // parsed is dropped.
  const std::optional<std::int32_t> status = parse_status_word(payload);
  if (status_reply_rule(type)) {
    if (status) on_status_reply(type, *status);
    return;
  }
  switch (type) {
    case MSG_CONNECT_RSP: on_connect_reply(payload); break;
    case MSG_LOGIN_RSP:
      if (status) on_login_reply(*status);
      break;
    case MSG_KEEPALIVE_RSP: on_keepalive_reply(payload); break;
    case MSG_FW_START_RSP: ports_.pages.firmware_started(); break;
    case MSG_FW_BLOCK_RSP: {
      const auto ack = FirmwareBlockReply::parse(payload);
      if (!ack) break;
      ports_.pages.firmware_block_acknowledged(ack->status, ack->block_number);
      // A successful final block ends the session, reports completion, and 1 s later starts the
      // long wait for the restarting device.
      if (ack->block_number == kFirmwareWritten && status_succeeded(ack->status)) {
        end_live_session();
        ports_.boxes.show(texts::kFirmwareCompleted, texts::kFirmwareCompletedCaption, MessageIcon::kInformation);
        set_timer(DlgTimer::FirmwareRestart, 1000);
      }
      break;
    }
    case MSG_FW_STOP_RSP:
      if (!status) break;
      if (!status_succeeded(*status)) {
        stop(texts::kFirmwareStopFail);
        emit({DlgOutcome::OperationFailed, DlgOperation::FirmwareStop});
      } else {
        ports_.pages.firmware_stop_confirmed();
      }
      break;
    case MSG_IGNORED_32:
    case MSG_IGNORED_44: break;
    case MSG_SEARCH_RSP: {
      const auto record = SearchReplyRecord::parse(payload);
      // A reply counts as answered only if the local connection dialog takes it.
      if (record && local_conn_.add_search_reply(*record)) search_answered_ = true;
      break;
    }
    case MSG_STATION_LIST_RSP:
      ports_.pages.station_table(payload);
      emit({DlgOutcome::StationsLoaded});
      break;
    case MSG_GET_CONFIG_RSP:
      // A cut-off record is no configuration: the pages never see it.
      if (payload.size() != kConfigRecordSize) break;
      state_ = SessionState::Loaded;
      ports_.pages.load_record(payload);
      ports_.window.set_title(caption());
      sync_caption();
      emit({DlgOutcome::ConfigLoaded});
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
  // The reply names the machine that holds the device. Only when it is this machine's own address
  // does the session open and keep-alive start.
  if (address == ports_.own_address.lookup()) {
    state_ = SessionState::Open;
    keepalive_misses_ = 0;
    set_timer(DlgTimer::KeepAlive, 2000);
    return;
  }
  // Set so judge does not retry over the box shown here. The "%s" in the text is replaced by the
  // holder's address.
  held_elsewhere_ = true;
  std::string message(texts::kAlreadyConnected);
  message.replace(message.find("%s"), 2, address);
  stop(message);
  ports_.progress.hide();
  busy_ = false;
  emit({DlgOutcome::HeldElsewhere});
}

void AirmastDlg::on_login_reply(std::int32_t status) {
  const auto pending = ports_.settings.pending_operation();
  if (!status_succeeded(status)) {
    // Failures count across prompts and reset on success. The closed_ check comes after emit
    // because the observer may close the dialog.
    ++login_failures_;
    stop(texts::kInvalidPassword);
    emit({DlgOutcome::LoginRefused});
    if (closed_) return;
    // Only the login right after connecting insists; any other operation
    // is simply not done.
    if (pending == PendingOperation::ReadConfig) {
      // Password prompts repeat until kLoginAttempts failures, then the session ends and the count
      // starts over.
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
  // A successful login carries out the operation that asked for it.
  if (pending) run_pending_operation();
}

void AirmastDlg::run_pending_operation() {
  const auto pending = ports_.settings.pending_operation();
  if (!pending) return;
  switch (*pending) {
    case PendingOperation::ApplyConfig:
      // Builds the record from every page and sends it only when every page accepted its entries.
      if (auto record = ports_.pages.build_record()) {
        send_set_config(*record);
      } else {
        // A page refused its entries and said why; nothing was sent.
        emit({DlgOutcome::OperationFailed, DlgOperation::ApplyConfig});
      }
      break;
    case PendingOperation::FirmwareUpgrade: ports_.pages.start_firmware_upgrade(); break;
    case PendingOperation::SetDefaults: ports_.socket.send_set_defaults(); break;
    case PendingOperation::Reset: ports_.socket.send_reset(); break;
    case PendingOperation::ReadConfig: read_config(); break;
  }
}

void AirmastDlg::on_keepalive_reply(std::span<const std::uint8_t> payload) {
  // Reset before parsing, so even a reply that cannot be parsed counts as an answer.
  keepalive_misses_ = 0;
  const auto reply = KeepAliveReply::parse(payload);
  if (!reply) return;
  ports_.pages.show_gauges(link_quality_gauge(reply->link_quality), signal_level_gauge(reply->signal_level));
  // Firmware up to 2.3 does not report alarms; whatever it sends there means nothing.
  if (ports_.pages.firmware_version() <= kLastFirmwareWithoutAlarms || !reply->alarm_bits) return;
  const std::uint16_t bits = *reply->alarm_bits;
  // Bit 0 is alarm 1 and bit 1 is alarm 2. Only a change is reported: a bit that stays set across
  // replies raises once, and clearing it reports once.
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

// --- commands -----------------------------------------------------------------

bool AirmastDlg::allows(DlgCommand command) const { return command_allowed(command, state_); }

// Refused while a flow or child dialog runs, after close, or when the current state does not allow
// the command.
bool AirmastDlg::command(DlgCommand command) {
  if (busy_ || closed_ || !allows(command)) return false;
  run(command);
  return true;
}

// A yes/no question; only Yes counts as true.
bool AirmastDlg::confirm(Text question) {
  const Wording w = wording();
  return ports_.boxes.show(text(question, w), text(Text::Caption, w), MessageIcon::kQuestion,
                           MessageButtons::kYesNo) == MessageResult::kYes;
}

// Declining the question changes nothing. Accepting records the operation, and a good login reply
// runs it.
void AirmastDlg::confirm_then_ask_password(Text question, PendingOperation operation) {
  if (!confirm(question)) return;
  ports_.settings.set_pending_operation(operation);
  ask_password();
}

void AirmastDlg::run(DlgCommand command) {
  switch (command) {
    case DlgCommand::Connect:
      comm_port_.show();
      busy_ = true;
      break;
    case DlgCommand::Disconnect:
      if (confirm(Text::AskDisconnect)) end_live_session();
      break;
    case DlgCommand::Search: search(1); break;
    case DlgCommand::SetDefaults: confirm_then_ask_password(Text::AskDefaults, PendingOperation::SetDefaults); break;
    case DlgCommand::Reset: confirm_then_ask_password(Text::AskReset, PendingOperation::Reset); break;
    case DlgCommand::ChangePassword:
      chg_passwd_.show();
      busy_ = true;
      break;
    case DlgCommand::Apply:
      // Apply asks for the password only when the pages' own checks pass, and those checks explain
      // any refusal.
      if (!ports_.pages.apply_checks()) break;
      ports_.settings.set_pending_operation(PendingOperation::ApplyConfig);
      ask_password();
      break;
    case DlgCommand::RefreshStations: ports_.socket.send_station_list(); break;
    case DlgCommand::About: ports_.window.show_about(); break;
    case DlgCommand::Exit: close_requested(); break;
    case DlgCommand::Minimise: ports_.window.minimise(); break;
    case DlgCommand::ShowAlarms:
      ports_.children.show(ChildDialog::Alarm);
      busy_ = true;
      break;
  }
}

// Events go out only while an observer is set and the dialog is open.
void AirmastDlg::emit(DlgEvent event) {
  if (observer_ && !closed_) observer_->dialog_event(event);
}

// --- closing ------------------------------------------------------------------

void AirmastDlg::close_requested() {
  if (closed_) return;
  // The exit question is skipped when this dialog or the local connection dialog has opened a web
  // page.
  if (!web_page_opened_ && !local_conn_.web_page_opened() && !confirm(Text::AskExit)) return;
  close();
}

void AirmastDlg::close_after_web_page() {
  web_page_opened_ = true;
  close_requested();
}

void AirmastDlg::close() {
  // An open session is ended before anything else. Then every timer, the restart pause and the
  // waiting flow are cancelled, and closed_ is set before the window is destroyed.
  if (session_open()) end_session();
  for (int timer = 0; timer < kDlgTimerCount; ++timer) kill_timer(static_cast<DlgTimer>(timer));
  if (restart_pause_) ports_.loop.cancel(*restart_pause_);
  restart_pause_.reset();
  if (flow_wait_) ports_.loop.cancel(*flow_wait_);
  flow_wait_.reset();
  closed_ = true;
  ports_.window.destroy();
}

// The socket takes its own copy of the current caption.
void AirmastDlg::sync_caption() { ports_.socket.set_caption(std::string(caption())); }

// stop shows a box with the stop icon and plain one with no icon; both use the dialog's caption.
void AirmastDlg::stop(std::string_view message) { ports_.boxes.show(message, caption(), MessageIcon::kStop); }

void AirmastDlg::plain(std::string_view message) { ports_.boxes.show(message, caption(), MessageIcon::kNone); }

}  // namespace airmast
