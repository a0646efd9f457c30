#include "airmast/session/chg_passwd.h"

#include "airmast/wire/password_field.h"
#include "airmast/wire/session_requests.h"

namespace airmast {

void ChgPasswd::show() {
  old_.clear();
  new_.clear();
  retype_.clear();
  visible_ = true;
  ctx_.windows.show(ChildDialog::ChgPasswd);
}

bool ChgPasswd::change() {
  const char* refusal = nullptr;
  if (!password_length_valid(old_)) {
    refusal = "Invalid OLD PASSWORD length (8 <= length < 40)";
  } else if (!password_length_valid(new_)) {
    refusal = "Invalid NEW PASSWORD length (8 <= length < 40)";
  } else if (!password_length_valid(retype_)) {
    refusal = "Invalid RETYPE length (8 <= length < 40)";
  } else if (new_ != retype_) {
    refusal = "NEW PASSWORD and RETYPE are not same";
  }
  if (refusal) {
    ctx_.boxes.show(refusal, ctx_.caption(), platform::MessageIcon::kStop);
    return false;
  }
  ChangePasswordRequest request;
  ip_text_to_bytes(ctx_.own_address.lookup(), request.own_address);
  request.old_password.text = old_;
  request.new_password.text = new_;
  const auto payload = request.emit();
  owner_.send_change_password(payload);
  close();
  return true;
}

void ChgPasswd::cancel() { close(); }

void ChgPasswd::close() {
  visible_ = false;
  ctx_.windows.hide(ChildDialog::ChgPasswd);
  owner_.clear_busy();
}

}  // namespace airmast
