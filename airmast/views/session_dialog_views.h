#pragma once
// The small dialogs of the session: the connect dialog (CommPort) with its
// remembered addresses, the login dialog (Passwd) and the change-password
// dialog (ChgPasswd). Each is shown and hidden by its model through the
// main window's DialogWindows.

#include <array>
#include <functional>
#include <string_view>

#include "airmast/session/chg_passwd.h"
#include "airmast/session/comm_port.h"
#include "airmast/session/passwd.h"
#include "airmast/views/view_widgets.h"

namespace airmast::views {

class IpAddrEdit;

class CommPortView final : public DialogView {
 public:
  CommPortView(CommPort& model, platform::MessageBox& boxes, QWidget* parent = nullptr);
  void refresh() override;
  void reject() override;

  IpAddrEdit* address() const { return address_; }
  QComboBox* list() const { return list_; }
  QPushButton* connect_button() const { return connect_; }
  QPushButton* web_button() const { return web_; }

 private:
  // The address field into the model; false (with its box) for a bad field.
  bool take_address();

  CommPort& model_;
  IpAddrEdit* address_;
  QComboBox* list_;
  QPushButton *connect_, *web_;
};

class PasswdView final : public DialogView {
 public:
  explicit PasswdView(Passwd& model, QWidget* parent = nullptr);
  void refresh() override;
  void reject() override;
  QLineEdit* password() const { return password_; }
  QPushButton* ok_button() const { return ok_; }

 private:
  Passwd& model_;
  QLineEdit* password_;
  QPushButton* ok_;
};

class ChgPasswdView final : public DialogView {
 public:
  explicit ChgPasswdView(ChgPasswd& model, QWidget* parent = nullptr);
  void refresh() override;
  void reject() override;
  QLineEdit* field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  QPushButton* change_button() const { return change_; }

 private:
  ChgPasswd& model_;
  std::array<QLineEdit*, 3> fields_{};
  QPushButton* change_;
};

// Dialogs of the session take the password as the device does: 8 to 39
// characters, hidden as typed.
QLineEdit* make_password_edit(QWidget* parent);

}  // namespace airmast::views
