#pragma once
// The PC Card page's window: the card's I/O base (hexadecimal) and
// interrupt. Bound to applet::PcCardPage.

#include <functional>
#include <string>
#include <string_view>

#include "client/applet/pccard_page.h"
#include "client/applet_view/page_view.h"

class QLineEdit;

namespace applet_view {

class PcCardPageView final : public PageView {
 public:
  PcCardPageView(applet::PcCardPage& page, const client::Resources& resources, QWidget* parent = nullptr);

 protected:
  void draw() override;
  QWidget* field_widget(int field) override;

 private:
  // Binds a field: each edit goes to the page; a refused one puts back what
  // the field held before it.
  void bind(QLineEdit* edit, std::function<std::string()> get, std::function<bool(std::string_view)> set);

  applet::PcCardPage& page_;
  QLineEdit* io_base_;
  QLineEdit* irq_;
  // The field being typed into keeps the user's text until the user leaves
  // it ("2c0" stays, not "2C0"); then it shows the page's form.
  QLineEdit* typing_ = nullptr;
  QString accepted_;  // what that field held when the page last took it
};

}  // namespace applet_view
