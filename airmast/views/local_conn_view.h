#pragma once
// The local connection dialog (LocalConn): the devices that answered a
// search, one row each, and "Connect", "WEB Server" and "Cancel".

#include "airmast/session/local_conn.h"
#include "airmast/views/view_widgets.h"

class QTreeWidget;

namespace airmast::views {

class LocalConnView final : public DialogView {
 public:
  explicit LocalConnView(LocalConn& model, QWidget* parent = nullptr);
  void refresh() override;
  void reject() override;
  QTreeWidget* list() const { return list_; }
  QPushButton* connect_button() const { return connect_; }

 private:
  LocalConn& model_;
  QTreeWidget* list_;
  QPushButton* connect_;
};

}  // namespace airmast::views
