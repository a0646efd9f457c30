#pragma once
// The applet's About box, from KORALRES template 990: the program icon, its
// name and version, its build and the maker.

#include <QDialog>

#include "client/common/resources.h"

namespace applet_view {

// "About " + the settings caption.
QString about_caption();

class AboutDialog final : public QDialog {
 public:
  AboutDialog(const client::Resources& resources, QWidget* parent = nullptr);
};

}  // namespace applet_view
