#pragma once
// The layout of KORALRES's contents: plain constant data, the same in the
// shared library and in the programs' built-in copy. Numbers are the
// programs' resource numbers; dialog controls are named after what the
// page or window does with them, so that a view can build itself from the
// template.

#include <cstddef>
#include <cstdint>

namespace client {

struct ResText {
  std::uint32_t id;
  const char* text;
};

struct ResControl {
  const char* kind;  // "label", "edit", "button", "check", "radio", "list", "combo", "spin", "group", "icon", "progress"
  const char* name;
  const char* text;         // a combo box's entries, one a line
  int x, y, width, height;  // dialog units; a combo box its closed height
};

struct ResDialog {
  std::uint32_t id;
  const char* caption;
  int width, height;
  const ResControl* controls;
  std::size_t control_count;
};

struct ResMenuItem {
  const char* text;  // nullptr: a separator
  std::uint32_t command;
};

struct ResPopup {
  const char* text;
  const ResMenuItem* items;
  std::size_t item_count;
};

struct ResMenu {
  std::uint32_t id;
  const ResPopup* popups;
  std::size_t popup_count;
};

struct ResIcon {
  std::uint32_t id;
  int width, height;
  const std::uint32_t* argb;  // width * height pixels, rows top down
};

struct ResTable {
  std::uint32_t version;
  const ResText* texts;
  std::size_t text_count;
  const ResDialog* dialogs;
  std::size_t dialog_count;
  const ResMenu* menus;
  std::size_t menu_count;
  const ResIcon* icons;
  std::size_t icon_count;
};

inline constexpr std::uint32_t kResTableVersion = 1;

// The table compiled into this module.
const ResTable& koral_resource_table();

}  // namespace client

// What KORALRES exports: its table, or nullptr.
extern "C" __attribute__((visibility("default"))) const client::ResTable* KoralResTable();
