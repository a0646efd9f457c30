#pragma once
// Message boxes as windows: the Qt face of the MessageBox port.

#include "platform/ui/message_box.h"

class QWidget;

namespace platform {

class QtMessageBox final : public MessageBox {
 public:
  // Boxes are modal to `parent` (the application when null).
  explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }

  MessageResult show(std::string_view text, std::string_view caption, MessageIcon icon,
                     MessageButtons buttons = MessageButtons::kOk) override;

 private:
  QWidget* parent_;
};

}  // namespace platform
