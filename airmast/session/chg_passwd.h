#pragma once
// The change-password dialog. The old password authenticates the change, so
// no login is asked for first.

#include <string>

#include "airmast/session/dialog_context.h"
#include "airmast/session/session_owner.h"

namespace airmast {

class ChgPasswd {
 public:
  ChgPasswd(SessionOwner& owner, DialogContext context) : owner_(owner), ctx_(std::move(context)) {}

  // Empties all three fields and shows the dialog.
  void show();
  bool visible() const { return visible_; }

  void set_old_password(std::string text) { old_ = std::move(text); }
  void set_new_password(std::string text) { new_ = std::move(text); }
  void set_retype(std::string text) { retype_ = std::move(text); }

  // Checks the entries (first failure wins, the dialog stays open with them),
  // then sends the request and closes. Returns whether it closed.
  bool change();
  void cancel();

 private:
  void close();

  SessionOwner& owner_;
  DialogContext ctx_;
  std::string old_, new_, retype_;
  bool visible_ = false;
};

}  // namespace airmast
