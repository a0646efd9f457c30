#pragma once
// The About box: the program's name, "Version 2.7" and OK.

#include <QDialog>

#include <string_view>

namespace airmast::views {

class AboutBox final : public QDialog {
 public:
  // `name`: the program's name in the current wording.
  explicit AboutBox(std::string_view name, QWidget* parent = nullptr);
};

}  // namespace airmast::views
