#pragma once
// The IP change dialog (IpChange), modal over the local connection dialog:
// new address, mask, gateway, SSID, channel and the device's password for a
// device outside the PC's own network.

#include <functional>
#include <string_view>

#include "airmast/session/ip_change.h"
#include "airmast/views/view_widgets.h"

namespace airmast::views {

class IpAddrEdit;

class IpChangeView final : public QDialog {
 public:
  IpChangeView(IpChange& model, platform::MessageBox& boxes, std::function<std::string_view()> caption,
               QWidget* parent = nullptr);
  IpAddrEdit* address(int i) const { return addresses_[static_cast<std::size_t>(i)]; }
  QLineEdit* ssid() const { return ssid_; }
  QComboBox* channel() const { return channel_; }
  QLineEdit* password() const { return password_; }
  QPushButton* ok_button() const { return ok_; }

 private:
  void ok();

  IpChange& model_;
  platform::MessageBox& boxes_;
  std::function<std::string_view()> caption_;
  std::array<IpAddrEdit*, 3> addresses_{};
  QLineEdit* ssid_;
  QComboBox* channel_;
  QLineEdit* password_;
  QPushButton* ok_;
};

// The local connection dialog's way to run IpChange: the window, modal.
class QtIpChangePrompt final : public IpChangePrompt {
 public:
  QtIpChangePrompt(platform::MessageBox& boxes, std::function<std::string_view()> caption, QWidget* parent = nullptr)
      : boxes_(boxes), caption_(std::move(caption)), parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  bool run(IpChange& dialog) override;

 private:
  platform::MessageBox& boxes_;
  std::function<std::string_view()> caption_;
  QWidget* parent_;
};

}  // namespace airmast::views
