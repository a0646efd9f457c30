#pragma once
// The manager's main dialog as a model: the session with one device and
// every flow that opens, keeps, restarts or ends it, driven by three kinds of
// events (a received datagram, one of nine timers, a click or pointer move on
// the skin) and acting through small ports. Nothing here reads a clock or
// touches a socket: the loop supplies the timers and the timed waits, the
// manager socket the datagrams.
//
// Flows wait the way a dialog's modal wait did: a timed wait keeps the loop
// dispatching, so timers fire and replies are handled in the middle of it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "airmast/session/chg_passwd.h"
#include "airmast/session/comm_port.h"
#include "airmast/session/local_conn.h"
#include "airmast/session/main_ports.h"
#include "airmast/session/manager_socket.h"
#include "airmast/session/passwd.h"
#include "airmast/session/settings.h"
#include "airmast/session/skin.h"
#include "airmast/session/wording.h"
#include "platform/loop/loop.h"

namespace airmast {

class AirmastDlg final : public SessionOwner, public FrameReceiver {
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

  // The timers of the dialog, by the numbers they have always had.
  enum TimerNumber : int {
    kStartupTimer = 1,
    kAlarmAnimationTimer = 2,
    kRestartJudgeTimer = 3,
    kConnectJudgeTimer = 4,
    kSearchTimer = 5,
    kReadConfigTimer = 6,
    kKeepAliveTimer = 7,
    kFirmwareRestartTimer = 8,
    kLocalConfigResendTimer = 9,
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
  void paint();
  void mouse_down(int x, int y);
  void mouse_move(int x, int y);
  // Enter and Escape would close a dialog; the main window swallows them.
  static bool swallows_key(int key_code);
  // The window's close message: asks first unless a web page was opened.
  void close_requested();
  // Closes without asking: the session ends, every timer stops, and a flow
  // in the middle of a wait stops there.
  void close();
  bool closed() const { return closed_; }

  // FrameReceiver: the manager socket has checked what arrived.
  void frame_arrived() override;
  void frame_received(const DecodedFrame& frame) override;

  // Flows (the pages call some of them too).
  void connect(int wait_seconds) override;
  void restart_wait(int wait_seconds);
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

  Wording wording() const { return wording_for_device_type(ports_.pages.device_type()); }
  std::string_view caption() const { return text(Text::Caption, wording()); }

  bool busy() const { return busy_; }
  bool session_open() const { return session_open_; }
  bool config_loaded() const { return config_loaded_; }
  bool held_elsewhere() const { return held_elsewhere_; }
  bool search_answered() const { return search_answered_; }
  int current_tab() const { return current_tab_; }
  int hovered() const { return hovered_; }
  std::uint16_t alarm_state() const { return alarm_state_; }
  int keepalive_misses() const { return keepalive_misses_; }
  int retry_count() const { return retry_count_; }
  int login_failures() const { return login_failures_; }
  const std::string& current_address() const { return current_address_; }
  bool timer_armed(int number) const;

  CommPort& comm_port() { return comm_port_; }
  Passwd& passwd() { return passwd_; }
  ChgPasswd& chg_passwd() { return chg_passwd_; }
  LocalConn& local_conn() { return local_conn_; }

  // Whether a click (or, with `hovering`, a pointer move) on `hotspot` is
  // ignored in the present state.
  bool ignores(int hotspot, bool hovering) const;

 private:
  void set_timer(int number, int milliseconds);
  void kill_timer(int number);
  void on_timer(int number);

  // Shows the progress window with the current title and waits; false when
  // the window was closed meanwhile and the flow must stop.
  bool progress_wait(std::string_view message, int seconds);
  bool wait(int seconds);
  // Judges a connect (timer 4) or a restart wait (timer 3).
  void judge(bool restart);
  void attempt(bool restart, int wait_seconds);
  void startup();
  void keep_alive();
  void second_search_round_or_verdict();
  void animate_alarm();
  void run_pending_operation();
  void click(int hotspot);
  bool confirm(Text question);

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

  std::array<std::optional<platform::TimerId>, 10> timers_{};

  int current_tab_ = 0;
  int hovered_ = kNoHotspot;
  bool busy_ = false;
  bool session_open_ = false;
  bool config_loaded_ = false;
  bool held_elsewhere_ = false;
  bool search_answered_ = false;
  bool local_config_answered_ = false;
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
