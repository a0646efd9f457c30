// What KORALRES holds: the numbered texts, the dialog templates and the
// menu of the configuration applet and the status tray, and their icons,
// drawn here pixel by pixel.
#include <array>

#include "client/common/resource_table.h"

namespace client {

namespace {

// --- numbered texts
constexpr ResText kTexts[] = {
    {16384, "Quillon Wireless LAN: no link (%d%%)"},
    {16385, "Quillon Wireless LAN: poor link (%d%%)"},
    {16386, "Quillon Wireless LAN: good link (%d%%)"},
    {16387, "Quillon Wireless LAN: fair link (%d%%)"},
    {16388, "Quillon Wireless LAN: excellent link (%d%%)"},
    {16389, "Quillon Wireless LAN"},
    {16392, "Quillon Wireless LAN Settings"},
    {16393, "The wireless LAN adapter did not take the request."},
    {16399, "The wireless LAN driver cannot be reached. Check that the adapter is inserted and its driver is running."},
    {16402, "No Quillon wireless LAN adapter is installed on this computer."},
    {16403, "None"},
    {16404, "Poor"},
    {16405, "Good"},
    {16406, "Fair"},
    {16407, "Excellent"},
    {16408, "Not available"},
    {16411, "Searching for a network"},
    {16412, "Access point out of range"},
    {16413, "Disconnected"},
    {16414, "Connecting"},
    {16415, "Unknown"},
    {16416, "Connected"},
    {16417, "Not connected"},
    {16418, "Scanning"},
    {16419, "Ad hoc network started, or out of range"},
    {16420, "The adapter does not answer"},
    {16421, "The wireless LAN adapter is not present."},
    {16435, "The key you typed is %d characters long."},
    {16436, "\nA key typed as text must be exactly %d characters long."},
    {16437, "The key you typed holds characters that are not hexadecimal digits."},
    {16438, "\nA hexadecimal key holds only the digits 0 to 9 and the letters A to F."},
    {16439, "\n\nKey: "},
    {16441, "Quillon Wireless LAN: radio off"},
    {16444, "Turn Radio Off"},
    {16445, "Turn Radio On"},
};

// --- dialog templates
constexpr ResControl kTrayMain[] = {
    {"icon", "link_icon", "", 8, 8, 20, 20},
    {"label", "status", "Quillon Wireless Status", 34, 12, 140, 10},
};
// This is dialog 258, 216 units wide. Its OK and Cancel buttons span 56–106 and 112–162, a 6-unit
// gap centred on the dialog's middle at 108.
constexpr ResControl kTrayExit[] = {
    {"label", "question", "Close the Quillon wireless status program?", 8, 8, 200, 10},
    {"check", "remove_from_startup", "&Do not start it again when Windows starts", 8, 26, 200, 10},
    {"button", "ok", "OK", 56, 46, 50, 14},
    {"button", "cancel", "Cancel", 112, 46, 50, 14},
};
// The pages of the applet's sheet, landscape (280 x 150) and portrait
// (136 x 220). A combo box's text lists its entries, one a line.
constexpr const char* kNetworkTypes = "Ad hoc\nInfrastructure\nAd hoc demo";
// Both configuration layouts share these combo texts, so a given entry index names the same
// network type or rate in either orientation. Of the six rate entries, "Automatic" is last.
constexpr const char* kRates = "1 Mbit/s\n2 Mbit/s\n1 or 2 Mbit/s\n5.5 Mbit/s\n11 Mbit/s\nAutomatic";
// In the landscape form, labels fill x 8–92 and fields run from 96 to 272, leaving the same 8-unit
// margin as the left edge in the 280 width. Rows step by 18 units. The channel spin sits at 126,
// directly after the 30-wide edit at 96. The button row ends at y 144, inside the 150 height.
constexpr ResControl kConfigWide[] = {
    {"label", "profile_label", "&Profile:", 8, 10, 84, 8},
    {"combo", "profile", "", 96, 8, 176, 12},
    {"label", "ssid_label", "&Network name (SSID):", 8, 28, 84, 8},
    {"edit", "ssid", "", 96, 26, 176, 12},
    {"label", "network_type_label", "Network &type:", 8, 46, 84, 8},
    {"combo", "network_type", kNetworkTypes, 96, 44, 176, 12},
    {"label", "channel_label", "&Channel:", 8, 64, 84, 8},
    {"edit", "channel", "", 96, 62, 30, 12},
    {"spin", "channel_spin", "", 126, 62, 10, 12},
    {"label", "rate_label", "Transmit &rate:", 8, 82, 84, 8},
    {"combo", "rate", kRates, 96, 80, 176, 12},
    {"check", "power_save", "Power &saving", 96, 98, 176, 10},
    {"button", "defaults", "&Defaults", 8, 130, 56, 14},
    {"button", "undo", "&Undo", 168, 130, 50, 14},
    {"button", "apply", "&Apply", 222, 130, 50, 14},
};
// The portrait form uses the same control names as the landscape one, so code that finds controls
// by name works with either. Each label sits above its field in one column from 8 to 128, the 136
// width less 8 each side. The channel row keeps its label beside the edit so the spin still fits.
// Defaults gets its own row at 176, and Undo and Apply share the row at 198, ending at 212 within
// the 220 height.
constexpr ResControl kConfigTall[] = {
    {"label", "profile_label", "&Profile:", 8, 8, 120, 8},
    {"combo", "profile", "", 8, 18, 120, 12},
    {"label", "ssid_label", "&Network name (SSID):", 8, 36, 120, 8},
    {"edit", "ssid", "", 8, 46, 120, 12},
    {"label", "network_type_label", "Network &type:", 8, 64, 120, 8},
    {"combo", "network_type", kNetworkTypes, 8, 74, 120, 12},
    {"label", "channel_label", "&Channel:", 8, 92, 56, 8},
    {"edit", "channel", "", 68, 90, 30, 12},
    {"spin", "channel_spin", "", 98, 90, 10, 12},
    {"label", "rate_label", "Transmit &rate:", 8, 108, 120, 8},
    {"combo", "rate", kRates, 8, 118, 120, 12},
    {"check", "power_save", "Power &saving", 8, 136, 120, 10},
    {"button", "defaults", "&Defaults", 8, 176, 56, 14},
    {"button", "undo", "&Undo", 8, 198, 56, 14},
    {"button", "apply", "&Apply", 72, 198, 56, 14},
};
// Each key edit key_N is paired by name with a radio default_key_N on the same row, and these rows
// step by 16 units. Unlike the configuration page, this page has no Defaults button; its Undo and
// Apply sit where they do on the landscape configuration page.
constexpr ResControl kWepWide[] = {
    {"check", "wep_enable", "&Encrypt data (WEP)", 8, 8, 100, 10},
    {"radio", "key_length_64", "&64-bit keys", 112, 8, 76, 10},
    {"radio", "key_length_128", "&128-bit keys", 196, 8, 76, 10},
    {"radio", "entry_phrase", "Keys from a &pass phrase:", 8, 26, 100, 10},
    {"edit", "pass_phrase", "", 112, 24, 160, 12},
    {"radio", "entry_keys", "Keys typed &in:", 8, 42, 100, 10},
    {"radio", "format_text", "as &text", 112, 42, 76, 10},
    {"radio", "format_hex", "as &hexadecimal", 196, 42, 76, 10},
    {"radio", "default_key_1", "Key &1", 8, 62, 40, 10},
    {"edit", "key_1", "", 52, 60, 220, 12},
    {"radio", "default_key_2", "Key &2", 8, 78, 40, 10},
    {"edit", "key_2", "", 52, 76, 220, 12},
    {"radio", "default_key_3", "Key &3", 8, 94, 40, 10},
    {"edit", "key_3", "", 52, 92, 220, 12},
    {"radio", "default_key_4", "Key &4", 8, 110, 40, 10},
    {"edit", "key_4", "", 52, 108, 220, 12},
    {"button", "undo", "&Undo", 168, 130, 50, 14},
    {"button", "apply", "&Apply", 222, 130, 50, 14},
};
// The text and hexadecimal radios are indented to x 20 under "Keys typed in" and are 108 wide, so
// they still end at 128. The key edits shrink to 78 units, from 50 to 128.
constexpr ResControl kWepTall[] = {
    {"check", "wep_enable", "&Encrypt data (WEP)", 8, 8, 120, 10},
    {"radio", "key_length_64", "&64-bit keys", 8, 22, 120, 10},
    {"radio", "key_length_128", "&128-bit keys", 8, 34, 120, 10},
    {"radio", "entry_phrase", "Keys from a &pass phrase:", 8, 50, 120, 10},
    {"edit", "pass_phrase", "", 8, 62, 120, 12},
    {"radio", "entry_keys", "Keys typed &in:", 8, 80, 120, 10},
    {"radio", "format_text", "as &text", 20, 92, 108, 10},
    {"radio", "format_hex", "as &hexadecimal", 20, 104, 108, 10},
    {"radio", "default_key_1", "Key &1", 8, 122, 40, 10},
    {"edit", "key_1", "", 50, 120, 78, 12},
    {"radio", "default_key_2", "Key &2", 8, 138, 40, 10},
    {"edit", "key_2", "", 50, 136, 78, 12},
    {"radio", "default_key_3", "Key &3", 8, 154, 40, 10},
    {"edit", "key_3", "", 50, 152, 78, 12},
    {"radio", "default_key_4", "Key &4", 8, 170, 40, 10},
    {"edit", "key_4", "", 50, 168, 78, 12},
    {"button", "undo", "&Undo", 8, 198, 56, 14},
    {"button", "apply", "&Apply", 72, 198, 56, 14},
};
// The value labels are created empty, to be filled with the product, version, date and address
// texts. Their column starts at 118 and ends at 272, as on the other landscape pages.
constexpr ResControl kAboutWide[] = {
    {"icon", "program_icon", "", 8, 8, 20, 20},
    {"label", "product", "", 34, 8, 238, 8},
    {"label", "maker", "", 34, 20, 238, 8},
    {"label", "applet_version", "", 34, 32, 238, 8},
    {"label", "driver_version_label", "Driver version:", 34, 52, 80, 8},
    {"label", "driver_version", "", 118, 52, 154, 8},
    {"label", "driver_date_label", "Driver date:", 34, 64, 80, 8},
    {"label", "driver_date", "", 118, 64, 154, 8},
    {"label", "firmware_version_label", "Firmware version:", 34, 76, 80, 8},
    {"label", "firmware_version", "", 118, 76, 154, 8},
    {"label", "mac_address_label", "MAC address:", 34, 88, 80, 8},
    {"label", "mac_address", "", 118, 88, 154, 8},
};
// In portrait, each caption such as "Driver version:" sits on its own line with its empty value
// label 10 units below it.
constexpr ResControl kAboutTall[] = {
    {"icon", "program_icon", "", 8, 8, 20, 20},
    {"label", "product", "", 8, 34, 120, 8},
    {"label", "maker", "", 8, 46, 120, 8},
    {"label", "applet_version", "", 8, 58, 120, 8},
    {"label", "driver_version_label", "Driver version:", 8, 76, 120, 8},
    {"label", "driver_version", "", 8, 86, 120, 8},
    {"label", "driver_date_label", "Driver date:", 8, 100, 120, 8},
    {"label", "driver_date", "", 8, 110, 120, 8},
    {"label", "firmware_version_label", "Firmware version:", 8, 124, 120, 8},
    {"label", "firmware_version", "", 8, 134, 120, 8},
    {"label", "mac_address_label", "MAC address:", 8, 148, 120, 8},
    {"label", "mac_address", "", 8, 158, 120, 8},
};
// link_state is 32 units tall so a long state text has room for several lines. The radio button
// starts with the same words as text 16444, and text 16445 holds the other state's words. Each
// progress bar sits at x 176 on the same row as its percentage label.
constexpr ResControl kLinkWide[] = {
    {"label", "state_label", "Link:", 8, 10, 64, 8},
    {"label", "link_state", "", 76, 10, 196, 32},
    {"label", "quality_label", "Link quality:", 8, 46, 64, 8},
    {"label", "quality", "", 76, 46, 96, 8},
    {"progress", "quality_bar", "", 176, 46, 96, 8},
    {"label", "signal_label", "Signal strength:", 8, 60, 64, 8},
    {"label", "signal", "", 76, 60, 96, 8},
    {"progress", "signal_bar", "", 176, 60, 96, 8},
    {"label", "rate_label", "Rate:", 8, 74, 64, 8},
    {"label", "rate", "", 76, 74, 96, 8},
    {"label", "channel_label", "Channel:", 8, 88, 64, 8},
    {"label", "channel", "", 76, 88, 96, 8},
    {"label", "activity_label", "Activity:", 8, 102, 64, 8},
    {"label", "sent_label", "Sent:", 76, 102, 30, 8},
    {"label", "sent", "", 108, 102, 64, 8},
    {"label", "received_label", "Received:", 176, 102, 44, 8},
    {"label", "received", "", 222, 102, 50, 8},
    {"button", "radio", "Turn Radio Off", 8, 130, 80, 14},
    {"button", "restart", "&Restart", 192, 130, 80, 14},
};
// The portrait link_state is 40 units tall. Each progress bar takes the full 120 width on its own
// row, under its value label.
constexpr ResControl kLinkTall[] = {
    {"label", "state_label", "Link:", 8, 8, 120, 8},
    {"label", "link_state", "", 8, 18, 120, 40},
    {"label", "quality_label", "Link quality:", 8, 62, 120, 8},
    {"label", "quality", "", 8, 72, 120, 8},
    {"progress", "quality_bar", "", 8, 82, 120, 8},
    {"label", "signal_label", "Signal strength:", 8, 94, 120, 8},
    {"label", "signal", "", 8, 104, 120, 8},
    {"progress", "signal_bar", "", 8, 114, 120, 8},
    {"label", "rate_label", "Rate:", 8, 128, 50, 8},
    {"label", "rate", "", 60, 128, 68, 8},
    {"label", "channel_label", "Channel:", 8, 140, 50, 8},
    {"label", "channel", "", 60, 140, 68, 8},
    {"label", "activity_label", "Activity:", 8, 152, 120, 8},
    {"label", "sent_label", "Sent:", 8, 164, 50, 8},
    {"label", "sent", "", 60, 164, 68, 8},
    {"label", "received_label", "Received:", 8, 176, 50, 8},
    {"label", "received", "", 60, 176, 68, 8},
    {"button", "radio", "Turn Radio Off", 8, 198, 64, 14},
    {"button", "restart", "&Restart", 76, 198, 52, 14},
};
// The two buttons span 28–78 and 82–132 within the 136 width. The takes_effect label is 16 units
// tall, giving two 8-unit lines for its sentence.
constexpr ResControl kPcCardPage[] = {
    // One form for both screens: it fits the portrait width.
    {"label", "io_label", "&I/O base address:", 8, 10, 72, 8},
    {"edit", "io_base", "", 84, 8, 40, 12},
    {"label", "io_hint", "(hexadecimal)", 84, 22, 48, 8},
    {"label", "irq_label", "I&nterrupt:", 8, 38, 72, 8},
    {"edit", "irq", "", 84, 36, 40, 12},
    {"label", "takes_effect", "New values take effect when the driver next starts.", 8, 58, 120, 16},
    {"button", "undo", "&Undo", 28, 130, 50, 14},
    {"button", "apply", "&Apply", 82, 130, 50, 14},
};
// The About box of both programs: four lines the program fills in.
constexpr ResControl kAboutBox[] = {
    {"icon", "program_icon", "", 8, 8, 20, 20},
    {"label", "line_1", "", 34, 8, 158, 8},
    {"label", "line_2", "", 34, 20, 158, 8},
    {"label", "line_3", "", 34, 32, 158, 8},
    {"label", "line_4", "", 34, 44, 158, 8},
    {"button", "ok", "OK", 75, 62, 50, 14},
};

// N is deduced from the array, so each dialog's control count always matches its control array.
// For example, kTrayMain gives 2.
template <std::size_t N>
constexpr ResDialog dialog(std::uint32_t id, const char* caption, int w, int h, const ResControl (&controls)[N]) {
  return ResDialog{id, caption, w, h, controls, N};
}

// The landscape pages are 264–267 and the portrait pages 268–271, in the same order of
// configuration, encryption, about and link. Each portrait id is therefore its landscape id plus
// 4. The PC Card page, 273, has a single form.
constexpr ResDialog kDialogs[] = {
    dialog(256, "Quillon Wireless Status", 180, 36, kTrayMain),
    dialog(258, "Quillon Wireless Status", 216, 66, kTrayExit),
    dialog(264, "Configuration", 280, 150, kConfigWide),
    dialog(265, "Encryption", 280, 150, kWepWide),
    dialog(266, "About", 280, 150, kAboutWide),
    dialog(267, "Link Status", 280, 150, kLinkWide),
    dialog(268, "Configuration", 136, 220, kConfigTall),
    dialog(269, "Encryption", 136, 220, kWepTall),
    dialog(270, "About", 136, 220, kAboutTall),
    dialog(271, "Link Status", 136, 220, kLinkTall),
    dialog(273, "PC Card", 136, 150, kPcCardPage),
    dialog(990, "About", 200, 84, kAboutBox),
};

// --- the tray's menu: sub-menu 0 the short one, 1 the extended one, 2 the pages alone
constexpr ResMenuItem kShortMenu[] = {
    {"&Configure...", 32768}, {"&Encryption...", 32782}, {nullptr, 0},
    {"Radio &On", 32778},     {"Radio O&ff", 32779},     {nullptr, 0},
    {"E&xit", 32769},
};
// Entries shared with the short menu keep the same command numbers, such as 32768 for Configure
// and 32769 for Exit. The extended menu adds Link Status (32773), About (32774) and Remove from
// Startup (32772).
constexpr ResMenuItem kExtendedMenu[] = {
    {"&Configure...", 32768}, {"&Link Status...", 32773}, {"&Encryption...", 32782}, {"&About...", 32774},
    {nullptr, 0},             {"Radio &On", 32778},       {"Radio O&ff", 32779},     {nullptr, 0},
    {"E&xit", 32769},         {"&Remove from Startup...", 32772},
};
// This menu holds the first four entries of the extended menu, with the same numbers and without
// the radio or exit items.
constexpr ResMenuItem kPagesMenu[] = {
    {"&Configure...", 32768}, {"&Link Status...", 32773}, {"&Encryption...", 32782}, {"&About...", 32774},
};
// The position of each popup is its sub-menu index: 0 is the short menu, 1 the extended one and 2
// the pages alone. Reordering them changes which list a sub-menu index yields. std::size keeps
// each count in step with its array.
constexpr ResPopup kTrayPopups[] = {
    {"Status", kShortMenu, std::size(kShortMenu)},
    {"Status", kExtendedMenu, std::size(kExtendedMenu)},
    {"Pages", kPagesMenu, std::size(kPagesMenu)},
};
// There is only one menu resource, number 129, and it carries all three popups.
constexpr ResMenu kMenus[] = {{129, kTrayPopups, std::size(kTrayPopups)}};

// --- icons
constexpr std::uint32_t kClear = 0x00000000;
constexpr std::uint32_t kOutline = 0xFF202020;
constexpr std::uint32_t kGreen = 0xFF20B040;
constexpr std::uint32_t kYellow = 0xFFE0C020;
constexpr std::uint32_t kRed = 0xFFD03020;
constexpr std::uint32_t kGrey = 0xFF909090;
constexpr std::uint32_t kPressed = 0xFF3050A0;  // the background while a button is held on the icon

// Four rising bars; `lit` of them in `colour`, the rest grey; a cross over
// them when the radio is off.
constexpr std::array<std::uint32_t, 256> link_icon(int lit, std::uint32_t colour, bool radio_off, bool pressed) {
  // The 256 pixels are row-major for a 16 by 16 image, so pixel (x, y) is at y * 16 + x. Each
  // pixel is filled with the background first, then the bars are drawn over it.
  std::array<std::uint32_t, 256> px{};
  for (auto& p : px) p = pressed ? kPressed : kClear;
  for (int bar = 0; bar < 4; ++bar) {
    // Bar b starts at x = 1 + 4b, is 3 wide and 4 + 3b tall, and ends on row 14. Bar 3, for
    // example, covers x 13–15 and rows 2–14. Its outline is the left and right columns and the top
    // row, which leaves only the middle column, below the top, to take `colour` or grey.
    const int x0 = 1 + bar * 4, height = 4 + bar * 3;
    for (int y = 15 - height; y < 15; ++y) {
      for (int x = x0; x < x0 + 3; ++x) {
        const bool edge = x == x0 || x == x0 + 2 || y == 15 - height;
        px[static_cast<std::size_t>(y * 16 + x)] = edge ? kOutline : (bar < lit ? colour : kGrey);
      }
    }
  }
  if (radio_off) {
    // The two diagonals run from (1,1) to (14,14) and from (14,1) to (1,14). They are drawn after
    // the bars, so the cross lies over them.
    for (int i = 1; i < 15; ++i) {
      px[static_cast<std::size_t>(i * 16 + i)] = kRed;
      px[static_cast<std::size_t>(i * 16 + (15 - i))] = kRed;
    }
  }
  return px;
}

// The program icon: an antenna mast sending waves, 32 by 32.
constexpr std::array<std::uint32_t, 1024> program_icon() {
  // This image is 32 by 32, row-major as well. The mast fills columns 15–16 on rows 12–30, and row
  // 30 also carries a base from x 10 to 21.
  std::array<std::uint32_t, 1024> px{};
  for (int y = 12; y < 31; ++y) {
    px[static_cast<std::size_t>(y * 32 + 15)] = kOutline;
    px[static_cast<std::size_t>(y * 32 + 16)] = kOutline;
  }
  for (int x = 10; x < 22; ++x) px[static_cast<std::size_t>(30 * 32 + x)] = kOutline;
  // There are three arcs, of radius 4, 8 and 12, around (16, 10), drawn only above that centre. A
  // pixel is lit when its squared distance lies within r*r ± r. For r = 4 that is 12–20, so (16,
  // 6), at 16, is on.
  for (int r = 4; r <= 12; r += 4) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const int dx = x - 16, dy = y - 10;
        const int d2 = dx * dx + dy * dy;
        if (dy < 0 && d2 >= r * r - r && d2 <= r * r + r) px[static_cast<std::size_t>(y * 32 + x)] = kGreen;
      }
    }
  }
  return px;
}

// These are built at compile time. Icons 512–515 hold four green bars, three yellow, one red, and
// none lit with the cross. Icons 516–519 are the same four on the pressed background, so each
// pressed icon is its plain id plus 4.
constexpr auto kIcon512 = link_icon(4, kGreen, false, false);
constexpr auto kIcon513 = link_icon(3, kYellow, false, false);
constexpr auto kIcon514 = link_icon(1, kRed, false, false);
constexpr auto kIcon515 = link_icon(0, kGrey, true, false);
constexpr auto kIcon516 = link_icon(4, kGreen, false, true);
constexpr auto kIcon517 = link_icon(3, kYellow, false, true);
constexpr auto kIcon518 = link_icon(1, kRed, false, true);
constexpr auto kIcon519 = link_icon(0, kGrey, true, true);
constexpr auto kIcon128 = program_icon();

// The pixel pointers point into the namespace-scope constexpr arrays above, which have static
// storage duration, so the pointers stay valid for as long as the library is loaded.
constexpr ResIcon kIcons[] = {
    {128, 32, 32, kIcon128.data()}, {512, 16, 16, kIcon512.data()}, {513, 16, 16, kIcon513.data()},
    {514, 16, 16, kIcon514.data()}, {515, 16, 16, kIcon515.data()}, {516, 16, 16, kIcon516.data()},
    {517, 16, 16, kIcon517.data()}, {518, 16, 16, kIcon518.data()}, {519, 16, 16, kIcon519.data()},
};

// Every count comes from std::size on its array, so adding a text, dialog, menu or icon needs no
// count to be changed by hand.
constexpr ResTable kTable = {kResTableVersion, kTexts,  std::size(kTexts),  kDialogs, std::size(kDialogs),
                             kMenus,           std::size(kMenus), kIcons, std::size(kIcons)};

}  // namespace

// The one static table is returned by reference, and KoralResTable hands out its address.
const ResTable& koral_resource_table() { return kTable; }

}  // namespace client
