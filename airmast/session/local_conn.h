#pragma once
// The local connection dialog: lists the devices that answered a search and
// connects to one of them; a device outside the PC's own /24 network is first
// given new IP settings through the IP change dialog.

#include <optional>
#include <string>
#include <vector>

#include "airmast/session/dialog_context.h"
#include "airmast/session/ip_change.h"
#include "airmast/session/session_owner.h"
#include "airmast/wire/local_config_request.h"
#include "airmast/wire/search_reply_record.h"

namespace airmast {

class Shell;

class LocalConn {
 public:
  // Columns as listed: "IP Address", "SSID", "Channel", "MAC Address",
  // "Subnet Mask", "Gateway".
  struct Row {
    std::string address;
    std::string ssid;
    std::string channel;
    std::string mac;
    std::string subnet_mask;
    std::string gateway;
    MacBytes mac_bytes{};
  };

  LocalConn(SessionOwner& owner, DialogContext context, Shell& shell, IpChangePrompt& ip_change)
      : owner_(owner), ctx_(std::move(context)), shell_(shell), ip_change_(ip_change) {}

  // A search reply: listed unless its address is listed already. Returns
  // whether the record is valid (SSID length 1 to 39, channel 1 to 14),
  // listed or not.
  bool add_search_reply(const SearchReplyRecord& record);

  void show();
  bool visible() const { return visible_; }
  const std::vector<Row>& rows() const { return rows_; }
  int selected() const { return selected_; }
  void select(int row);
  // Selects the row and acts as "Connect".
  void double_click(int row);

  void connect() { choose(Mode::Connect); }
  void web_server() { choose(Mode::WebServer); }
  void cancel();

  // Set once a web page was opened from here; the main window then closes
  // without the exit question.
  bool web_page_opened() const { return web_page_opened_; }
  // The last local configuration payload, for the main dialog's one resend.
  const std::optional<std::array<std::uint8_t, LocalConfigRequest::kSize>>& last_payload() const {
    return last_payload_;
  }

  // Hiding empties the list.
  void hide();

 private:
  enum class Mode { Connect, WebServer };
  void choose(Mode mode);

  SessionOwner& owner_;
  DialogContext ctx_;
  Shell& shell_;
  IpChangePrompt& ip_change_;
  std::vector<Row> rows_;
  int selected_ = -1;
  bool visible_ = false;
  bool web_page_opened_ = false;
  std::optional<std::array<std::uint8_t, LocalConfigRequest::kSize>> last_payload_;
};

// The first three numbers of a dotted address, "%d.%d.%d"; the own /24
// network is recognised by comparing these texts.
std::string network_prefix(std::string_view address);

}  // namespace airmast
