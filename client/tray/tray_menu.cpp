/*
 * Builds the menu from a resource menu, one item list per pop-up in resource order, and changes or
 * looks up items by sub-menu index and command id. A resource item without text becomes a
 * separator with empty text and command 0, whatever command it carried. Lookups reject command 0,
 * so separators are never found, enabled or checked. The read-only item() reuses the mutable
 * find() through a const_cast and changes nothing through it.
 */
#include "client/tray/tray_menu.h"

namespace tray {

TrayMenu::TrayMenu(const client::ResMenu& menu) {
  for (std::size_t p = 0; p < menu.popup_count; ++p) {
    std::vector<TrayMenuItem> items;
    for (std::size_t i = 0; i < menu.popups[p].item_count; ++i) {
      const auto& item = menu.popups[p].items[i];
      items.push_back(TrayMenuItem{item.text ? item.text : "", item.text ? item.command : 0});
    }
    sub_menus_.push_back(std::move(items));
  }
}

const std::vector<TrayMenuItem>* TrayMenu::sub_menu(int index) const {
  if (index < 0 || index >= sub_menu_count()) return nullptr;
  return &sub_menus_[static_cast<std::size_t>(index)];
}

const TrayMenuItem* TrayMenu::item(int index, std::uint32_t command) const {
  return const_cast<TrayMenu*>(this)->find(index, command);
}

TrayMenuItem* TrayMenu::find(int index, std::uint32_t command) {
  if (index < 0 || index >= sub_menu_count() || command == 0) return nullptr;
  for (auto& item : sub_menus_[static_cast<std::size_t>(index)])
    if (item.command == command) return &item;
  return nullptr;
}

void TrayMenu::enable(int index, std::uint32_t command, bool enabled) {
  if (auto* item = find(index, command)) item->enabled = enabled;
}

void TrayMenu::check_radio(int index, std::uint32_t first, std::uint32_t last, std::uint32_t command) {
  if (index < 0 || index >= sub_menu_count()) return;
  for (auto& item : sub_menus_[static_cast<std::size_t>(index)])
    if (item.command >= first && item.command <= last) item.checked = item.command == command;
}

}  // namespace tray
