#pragma once
// The About box, from KORALRES template 990: the program icon and the four
// lines the sheet's model gives.

#include <QDialog>

#include "client/applet/config_sheet.h"
#include "client/common/resources.h"

namespace applet_view {

class AboutDialog final : public QDialog {
 public:
  AboutDialog(const applet::AboutBox& box, const client::Resources& resources, QWidget* parent = nullptr);
};

}  // namespace applet_view
