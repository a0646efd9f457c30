#include "airmast/session/passwd.h"

#include "airmast/wire/password_field.h"
#include "airmast/wire/session_requests.h"

namespace airmast {

void Passwd::show() {
  password_.clear();
  visible_ = true;
  ctx_.windows.show(ChildDialog::Passwd);
}

bool Passwd::ok() {
  if (!password_length_valid(password_)) {
    ctx_.boxes.show("Invalid PASSWORD length (8 <= length < 40)", ctx_.caption(), platform::MessageIcon::kStop);
    return false;
  }
  LoginRequest request;
  ip_text_to_bytes(ctx_.own_address.lookup(), request.own_address);
  request.password.text = password_;
  const auto payload = request.emit();
  owner_.send_login(payload);
  close();
  return true;
}

void Passwd::cancel() {
  if (ctx_.settings.pending_operation() == PendingOperation::ReadConfig) owner_.end_live_session();
  close();
}

void Passwd::close() {
  visible_ = false;
  ctx_.windows.hide(ChildDialog::Passwd);
  owner_.clear_busy();
}

}  // namespace airmast
