#pragma once
// The tray's menu 129 as the program holds it: three pop-up sub-menus built
// from KORALRES, each item with its enabled and checked state, which the
// model sets and a view draws when it shows a sub-menu.

#include <cstdint>
#include <string>
#include <vector>

#include "client/common/resource_table.h"

namespace tray {

struct TrayMenuItem {
  std::string text;           // empty: a separator
  std::uint32_t command = 0;  // 0: a separator
  bool enabled = true;
  bool checked = false;
};

class TrayMenu {
 public:
  TrayMenu() = default;
  explicit TrayMenu(const client::ResMenu& menu);

  int sub_menu_count() const { return static_cast<int>(sub_menus_.size()); }
  // Nothing when `index` names no sub-menu.
  const std::vector<TrayMenuItem>* sub_menu(int index) const;
  // The item of `command` in sub-menu `index`, or null.
  const TrayMenuItem* item(int index, std::uint32_t command) const;

  void enable(int index, std::uint32_t command, bool enabled);
  // Checks `command` and clears the other items of the group first..last.
  void check_radio(int index, std::uint32_t first, std::uint32_t last, std::uint32_t command);

 private:
  TrayMenuItem* find(int index, std::uint32_t command);
  std::vector<std::vector<TrayMenuItem>> sub_menus_;
};

}  // namespace tray
