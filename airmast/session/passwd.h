#pragma once
// The login dialog: asks for the device's password before every protected
// operation. The operation itself waits in the profile ([PASSWD] "TYPE") and
// runs when the device accepts the password.

#include <string>

#include "airmast/session/dialog_context.h"
#include "airmast/session/session_owner.h"

namespace airmast {

class Passwd {
 public:
  Passwd(SessionOwner& owner, DialogContext context) : owner_(owner), ctx_(std::move(context)) {}

  // Empties the field and shows the dialog.
  void show();
  bool visible() const { return visible_; }

  void set_password(std::string password) { password_ = std::move(password); }
  const std::string& password() const { return password_; }

  // Sends the login request and closes; with a password of the wrong length
  // says so and stays open. Returns whether the dialog closed.
  bool ok();
  // Right after connecting, giving up the login gives up the session too;
  // for any other operation the session stays.
  void cancel();

 private:
  void close();

  SessionOwner& owner_;
  DialogContext ctx_;
  std::string password_;
  bool visible_ = false;
};

}  // namespace airmast
