#pragma once
// The four-field address entry as a control: draws the fields of its
// CIPAddrCtl with the dots between them, the caret and the selection, and
// hands every key and click to the model, which decides what moves where.

#include <QWidget>

#include <functional>

#include "airmast/pages/ip_addr_ctl.h"

namespace airmast::views {

class IpAddrEdit final : public QWidget {
 public:
  // `nested`: the control sits on a page of the main window, where Escape
  // belongs to the window.
  explicit IpAddrEdit(platform::MessageBox& boxes, bool nested = false, QWidget* parent = nullptr);

  CIPAddrCtl& model() { return model_; }
  const CIPAddrCtl& model() const { return model_; }

  // Fills the four fields (a page showing its values).
  void set_address(const Ipv4Bytes& bytes);
  // The four numbers, or the first bad field; with `report_errors` the
  // model's box is shown and the bad field takes the focus.
  CIPAddrCtl::Read read(bool report_errors);
  // Called after every key or click that changed a field.
  void on_edited(std::function<void()> edited) { edited_ = std::move(edited); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QRect field_rect(int i) const;

  CIPAddrCtl model_;
  std::function<void()> edited_;
};

}  // namespace airmast::views
