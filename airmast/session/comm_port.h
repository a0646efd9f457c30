#pragma once
// The connect dialog: an address field, the remembered addresses as a
// sorted list, and three buttons: connect to the address, open its web page
// instead, or cancel.

#include <string>
#include <vector>

#include "airmast/session/dialog_context.h"
#include "airmast/session/session_owner.h"
#include "airmast/wire/address_text.h"

namespace airmast {

class Shell;

class CommPort {
 public:
  CommPort(SessionOwner& owner, DialogContext context, Shell& shell)
      : owner_(owner), ctx_(std::move(context)), shell_(shell) {}

  // Loads the list from the profile, presets the field with "IP" when the
  // list holds it, and shows the dialog.
  void show();
  bool visible() const { return visible_; }

  // The list as shown: sorted, as a sorted drop-down list keeps it.
  const std::vector<std::string>& addresses() const { return list_; }
  // The entry selected in the list, -1 none.
  int selected() const { return selected_; }
  void choose(int index);

  // The address field holds four numbers.
  const Ipv4Bytes& address() const { return address_; }
  void set_address(const Ipv4Bytes& address) { address_ = address; }

  void connect();
  void web_server();
  void cancel();

 private:
  // Common to both buttons: the old session goes, the address is
  // remembered, the dialog closes. Returns the address as text.
  std::string take_address();
  void close();

  SessionOwner& owner_;
  DialogContext ctx_;
  Shell& shell_;
  std::vector<std::string> list_;
  int selected_ = -1;
  Ipv4Bytes address_{};
  bool visible_ = false;
};

}  // namespace airmast
