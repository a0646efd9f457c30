#pragma once
// The firmware page's requests through the manager's socket, and its
// password through the main dialog.

#include <functional>

#include "airmast/pages/tab_five.h"
#include "airmast/session/manager_socket.h"
#include "airmast/session/settings.h"

namespace airmast {

class SocketFirmwareLink final : public FirmwareLink {
 public:
  // `ask_password` shows the login dialog (the main dialog's ask_password).
  SocketFirmwareLink(ManagerSocket& socket, AirmastSettings& settings, std::function<void()> ask_password)
      : socket_(socket), settings_(settings), ask_password_(std::move(ask_password)) {}

  bool send_fw_start() override { return socket_.send_fw_start(); }
  bool send_fw_block(std::span<const std::uint8_t> payload) override { return socket_.send_fw_block(payload); }
  bool send_fw_stop() override { return socket_.send_fw_stop(); }
  void ask_password() override {
    settings_.set_pending_operation(PendingOperation::FirmwareUpgrade);
    ask_password_();
  }

 private:
  ManagerSocket& socket_;
  AirmastSettings& settings_;
  std::function<void()> ask_password_;
};

}  // namespace airmast
