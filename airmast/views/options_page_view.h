#pragma once
// The options page (TabOption): transmit power and the thirteen radio
// settings the device keeps as short texts.

#include <array>

#include "airmast/pages/tab_option.h"
#include "airmast/views/view_widgets.h"

namespace airmast::views {

class OptionsPageView final : public PageView {
 public:
  OptionsPageView(TabOption& page, PageActions actions, QWidget* parent = nullptr);
  void refresh() override;
  QString tab_title() const override { return QStringLiteral("Options"); }

  QComboBox* power() const { return power_; }
  // The text box (or, for the two CFP lists, the list) of option `i`.
  QWidget* option(std::size_t i) const { return options_[i]; }

 private:
  TabOption& page_;
  QComboBox* power_;
  std::array<QWidget*, ap_layout::kOptionCount> options_{};
};

}  // namespace airmast::views
