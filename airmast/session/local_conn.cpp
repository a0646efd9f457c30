#include "airmast/session/local_conn.h"

#include <algorithm>

#include "airmast/session/main_ports.h"

namespace airmast {

std::string network_prefix(std::string_view address) {
  Ipv4Bytes b{};
  ip_text_to_bytes(address, b);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]);
}

bool LocalConn::add_search_reply(const SearchReplyRecord& record) {
  if (!record.is_valid()) return false;
  Row row;
  row.address = ip_bytes_to_text(record.address);
  row.ssid = record.ssid();
  row.channel = std::to_string(record.channel);
  row.mac = mac_bytes_to_text(record.mac);
  row.mac_bytes = record.mac;
  row.subnet_mask = ip_bytes_to_text(record.subnet_mask);
  row.gateway = ip_bytes_to_text(record.gateway);
  const bool listed =
      std::any_of(rows_.begin(), rows_.end(), [&](const Row& r) { return r.address == row.address; });
  if (!listed) rows_.push_back(std::move(row));
  return true;
}

void LocalConn::show() {
  visible_ = true;
  ctx_.windows.show(ChildDialog::LocalConn);
}

void LocalConn::hide() {
  rows_.clear();
  selected_ = -1;
  visible_ = false;
  ctx_.windows.hide(ChildDialog::LocalConn);
}

void LocalConn::select(int row) {
  selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void LocalConn::double_click(int row) {
  select(row);
  connect();
}

void LocalConn::cancel() {
  owner_.end_live_session();
  hide();
  owner_.clear_busy();
}

void LocalConn::choose(Mode mode) {
  owner_.clear_busy();
  if (selected_ < 0) {
    ctx_.boxes.show("Select IP Address from IP List", ctx_.caption(), platform::MessageIcon::kInformation);
    return;
  }
  const Row row = rows_[selected_];
  const std::string own = ctx_.own_address.lookup();
  if (network_prefix(row.address) == network_prefix(own)) {
    ctx_.settings.remember_from_local_conn(row.address);
    if (mode == Mode::WebServer) {
      shell_.open_url("http://" + row.address);
      hide();
      web_page_opened_ = true;
      owner_.close_after_web_page();
    } else {
      owner_.end_live_session();
      owner_.connect(1);
      hide();
    }
    return;
  }

  ctx_.settings.set_local_conn_choice({row.ssid, row.channel, row.subnet_mask});
  IpChange dialog(own, ctx_.settings.local_conn_choice());
  if (!ip_change_.run(dialog)) return;

  LocalConfigRequest request;
  ip_text_to_bytes(own, request.own_address);
  request.password.text = dialog.password;
  request.mac = row.mac_bytes;
  request.new_address = dialog.ip_address;
  request.new_subnet_mask = dialog.subnet_mask;
  request.new_gateway = dialog.gateway;
  request.ssid = dialog.ssid();
  request.channel = static_cast<std::uint32_t>(dialog.channel());
  ctx_.settings.remember_from_local_conn(ip_bytes_to_text(dialog.ip_address));
  last_payload_ = request.emit();
  owner_.send_local_config(*last_payload_, true);
}

}  // namespace airmast
