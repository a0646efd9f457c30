#include "airmast/session/comm_port.h"

#include <algorithm>

#include "airmast/session/main_ports.h"

namespace airmast {

void CommPort::show() {
  list_.clear();
  for (const std::string& entry : ctx_.settings.remembered_addresses()) list_.push_back(entry);
  std::sort(list_.begin(), list_.end());
  selected_ = -1;
  const std::string current = ctx_.settings.current_address();
  if (!current.empty()) {
    const auto it = std::find(list_.begin(), list_.end(), current);
    if (it != list_.end()) choose(static_cast<int>(it - list_.begin()));
  }
  visible_ = true;
  ctx_.windows.show(ChildDialog::CommPort);
}

void CommPort::choose(int index) {
  if (index < 0 || index >= static_cast<int>(list_.size())) return;
  selected_ = index;
  Ipv4Bytes bytes{};
  // An entry that is not an address (a hand-edited profile) leaves the field.
  if (ip_text_to_bytes(list_[index], bytes)) address_ = bytes;
}

std::string CommPort::take_address() {
  owner_.clear_busy();
  owner_.end_live_session();
  const std::string text = ip_bytes_to_text(address_);
  ctx_.settings.remember_from_connect_dialog(text);
  close();
  return text;
}

void CommPort::connect() {
  take_address();
  owner_.connect(1);
}

void CommPort::web_server() {
  const std::string address = take_address();
  shell_.open_url("http://" + address);
  owner_.close_after_web_page();
}

void CommPort::cancel() {
  owner_.clear_busy();
  close();
}

void CommPort::close() {
  visible_ = false;
  ctx_.windows.hide(ChildDialog::CommPort);
}

}  // namespace airmast
