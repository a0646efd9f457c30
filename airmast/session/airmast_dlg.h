#pragma once
// The manager's main dialog as a model: the session with one device and
// every flow that opens, keeps, restarts or ends it, driven by three kinds of
// events (a received datagram, one of nine timers, a command) and acting
// through small ports. Nothing here reads a clock or touches a socket: the
// loop supplies the timers, the manager socket the
// datagrams.
//
// A front end drives it with commands (the skin's hotspots, SkinInput, are
// one such front end, the shell another) and learns what came of them from
// outcome events, never from the texts of the message boxes.
//
// The connect and search flows show their progress texts for the times they
// always did; what follows such a text is armed as a timer, so nothing here
// waits and many dialogs (one per device) share one loop.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "airmast/session/chg_passwd.h"
#include "airmast/session/comm_port.h"
#include "airmast/session/dlg_commands.h"
#include "airmast/session/local_conn.h"
#include "airmast/session/main_ports.h"
#include "airmast/session/manager_socket.h"
#include "airmast/session/passwd.h"
#include "airmast/session/settings.h"
#include "airmast/session/skin.h"
#include "airmast/session/skin_input.h"
#include "airmast/session/wording.h"
#include "platform/loop/loop.h"

namespace airmast {

// The operation whose status reply an outcome reports.
enum class DlgOperation { None, ChangePassword, SetDefaults, Reset, LocalConfig, ApplyConfig, FirmwareStop };

enum class DlgOutcome {
  SessionOpened,       // `restarted` after a restart wait
  HeldElsewhere,       // another PC holds the device's session
  NoResponse,          // the connect, restart wait or search found nobody
  SearchAnswered,      // devices answered; the local connection dialog is shown
  ConfigLoaded,
  StationsLoaded,
  LoginRefused,
  OperationSucceeded,  // `restarts`: the session ended and the device comes back
  OperationFailed,
  SessionLost,         // the keep-alive went unanswered
};

struct DlgEvent {
  DlgOutcome outcome;
  DlgOperation operation = DlgOperation::None;
  bool restarts = false;  // OperationSucceeded: a restart wait follows
  bool restarted = false;  // SessionOpened: at the end of a restart wait
  friend bool operator==(const DlgEvent&, const DlgEvent&) = default;
};

class DlgObserver {
 public:
  virtual ~DlgObserver() = default;
  virtual void dialog_event(const DlgEvent& event) = 0;
};

// The dialog's timers. The alarm animation repeats; the others fire once.
enum class DlgTimer {
  Startup,
  AlarmAnimation,
  RestartJudge,
  ConnectJudge,
  Search,
  ReadConfig,
  KeepAlive,
  FirmwareRestart,
  LocalConfigResend,
};
inline constexpr int kDlgTimerCount = 9;

// Why a device is being waited for to come back.
enum class RestartKind {
  AfterReset,         // it restarts: the long wait with its own title
  AfterNewSettings,   // it took new settings: the short connect wait
};

class AirmastDlg final : public SessionOwner, public FrameReceiver, private SkinSession {
 public:
  struct Ports {
    platform::Loop& loop;
    ManagerSocket& socket;
    const platform::OwnAddress& own_address;
    platform::MessageBox& boxes;
    AirmastSettings& settings;
    ProgressDialog& progress;
    MainWindow& window;
    SkinCanvas& canvas;
    ChildWindows& children;
    ConfigPages& pages;
    AlarmWindow& alarm;
    Shell& shell;
    IpChangePrompt& ip_change;
  };

  static constexpr int kConnectAttempts = 3;
  static constexpr int kRestartAttempts = 12;
  static constexpr int kKeepAliveMisses = 5;
  static constexpr int kLoginAttempts = 3;

  explicit AirmastDlg(Ports ports);
  ~AirmastDlg() override;
  AirmastDlg(const AirmastDlg&) = delete;
  AirmastDlg& operator=(const AirmastDlg&) = delete;

  // The dialog opens: tab 0 at once, the start-up 100 ms later, the alarm
  // indicator's animation every 200 ms.
  void open();
  // The skin's hit-testing, hover and tabs.
  SkinInput& skin() { return skin_; }
  const SkinInput& skin() const { return skin_; }
  // The window's close message: asks first unless a web page was opened.
  void close_requested();
  // Closes without asking: the session ends, every timer stops, and a flow
  // in the middle of a wait stops there.
  void close();
  bool closed() const override { return closed_; }

  // Runs `command` unless the present state refuses it (busy with a flow,
  // closed, or not available without or with a loaded configuration);
  // returns whether it ran.
  bool command(DlgCommand command);
  // Whether the state allows `command`, busy or not.
  bool allows(DlgCommand command) const;
  void set_observer(DlgObserver* observer) { observer_ = observer; }
  SessionState state() const override { return state_; }
  DeviceType device_type() const override { return device_type_at(ports_.pages.device_type()); }

  // FrameReceiver: the manager socket has checked what arrived.
  void frame_arrived() override;
  void frame_received(const DecodedFrame& frame) override;

  // Flows (the pages call some of them too).
  void connect(int wait_seconds) override;
  void restart_wait(RestartKind kind);
  void search(int wait_seconds);
  void end_session();
  // With the pending operation already stored.
  void ask_password();
  void show_tab(int tab);

  // The pages' "Apply Changes" record (1052 bytes; anything else is not a
  // record and is not sent).
  bool send_set_config(std::span<const std::uint8_t> record);

  // SessionOwner
  void clear_busy() override { busy_ = false; }
  void end_live_session() override;
  void send_login(std::span<const std::uint8_t> payload) override;
  void send_change_password(std::span<const std::uint8_t> payload) override;
  void send_local_config(std::span<const std::uint8_t> payload, bool first) override;
  void close_after_web_page() override;

  Wording wording() const { return wording_for_device_type(device_type()); }
  std::string_view caption() const { return text(Text::Caption, wording()); }

  bool busy() const override { return busy_; }
  bool session_open() const { return state_ == SessionState::Open || state_ == SessionState::Loaded; }
  bool config_loaded() const { return state_ == SessionState::Loaded; }
  bool held_elsewhere() const { return held_elsewhere_; }
  bool search_answered() const { return search_answered_; }
  std::uint16_t alarm_state() const { return alarm_state_; }
  int keepalive_misses() const { return keepalive_misses_; }
  int retry_count() const { return retry_count_; }
  int login_failures() const { return login_failures_; }
  const std::string& current_address() const { return current_address_; }
  bool timer_armed(DlgTimer timer) const;

  CommPort& comm_port() { return comm_port_; }
  Passwd& passwd() { return passwd_; }
  ChgPasswd& chg_passwd() { return chg_passwd_; }
  LocalConn& local_conn() { return local_conn_; }


 private:
  void set_timer(DlgTimer timer, int milliseconds);
  void kill_timer(DlgTimer timer);
  void on_timer(DlgTimer timer);
  std::optional<platform::TimerId>& slot(DlgTimer timer) { return timers_[static_cast<std::size_t>(timer)]; }

  // Shows the progress window with the current title; `then` follows after
  // `seconds` unless the dialog was closed or another flow began meanwhile.
  void progress_then(std::string_view message, int seconds, std::function<void()> then);
  // The device did not answer: `message` for `seconds`, then the dialog is
  // idle again and says so.
  void give_up(Text message, int seconds);
  // How an attempt to reach the device shows itself: the first attempt of
  // a connect, the first of a wait for a device that restarts (after a
  // reset: long, with its own title; after new settings: short), or a retry
  // in the window already shown.
  enum class Attempt { FirstConnect, FirstAfterReset, FirstAfterSettings, Retry };
  // Judges a connect or a restart wait a second after its request went out.
  void judge(bool restart);
  void attempt(bool restart, Attempt kind, int wait_seconds);
  void search_round(bool second, int wait_seconds);
  void emit(DlgEvent event);
  void on_status_reply(std::uint16_t type, std::int32_t status);
  // One second after a reply that ended the session, the wait for the
  // device to come back.
  void restart_after_pause(RestartKind kind);
  void startup();
  void keep_alive();
  void second_search_round_or_verdict();
  void animate_alarm();
  void run_pending_operation();
  // Two seconds after a local configuration request: sent once more, then
  // given up.
  void local_config_unanswered();
  // SkinSession
  void run_command(DlgCommand command) override { run(command); }
  void run(DlgCommand command);
  bool confirm(Text question);
  void confirm_then_ask_password(Text question, PendingOperation operation);

  void on_connect_reply(std::span<const std::uint8_t> payload);
  void on_login_reply(std::int32_t status);
  void on_keepalive_reply(std::span<const std::uint8_t> payload);
  void read_config();
  // The socket's own boxes carry the caption of the current wording.
  void sync_caption();

  void stop(std::string_view message);
  void plain(std::string_view message);

  Ports ports_;
  Passwd passwd_;
  ChgPasswd chg_passwd_;
  CommPort comm_port_;
  LocalConn local_conn_;

  SkinInput skin_;
  std::array<std::optional<platform::TimerId>, kDlgTimerCount> timers_{};

  bool busy_ = false;
  SessionState state_ = SessionState::Idle;
  DlgObserver* observer_ = nullptr;
  std::optional<platform::TimerId> restart_pause_;
  std::optional<platform::TimerId> flow_wait_;
  bool held_elsewhere_ = false;
  bool search_answered_ = false;
  bool local_config_answered_ = false;
  bool local_config_resent_ = false;
  std::uint16_t alarm_state_ = 0;
  int keepalive_misses_ = 0;
  int retry_count_ = 0;
  std::string current_address_;
  int login_failures_ = 0;
  int search_round_ = 0;
  int alarm_frame_ = 0;
  bool web_page_opened_ = false;
  bool closed_ = false;
  std::string progress_title_;
};

}  // namespace airmast
