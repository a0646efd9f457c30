#pragma once
// What the login, password, connect and local connection dialogs may ask of
// the main dialog that owns them: they hand it ready payloads to send and
// steer the session, and they give the user's attention back to it when they
// close. The main dialog implements it; dialog tests put a recorder in its
// place.

#include <cstdint>
#include <span>

namespace airmast {

class SessionOwner {
 public:
  virtual ~SessionOwner() = default;

  // The main window takes clicks again.
  virtual void clear_busy() = 0;
  // Stops the keep-alive and ends the session (the dialogs never end a
  // session with its keep-alive still running).
  virtual void end_live_session() = 0;
  // Starts the connect flow to the address stored as "IP".
  virtual void connect(int wait_seconds) = 0;
  virtual void send_login(std::span<const std::uint8_t> payload) = 0;
  virtual void send_change_password(std::span<const std::uint8_t> payload) = 0;
  // `first` arms the one resend when no answer comes.
  virtual void send_local_config(std::span<const std::uint8_t> payload, bool first) = 0;
  // A web page was opened instead of a session: the main window closes
  // without asking.
  virtual void close_after_web_page() = 0;
};

}  // namespace airmast
