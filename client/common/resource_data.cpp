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
constexpr ResControl kTrayExit[] = {
    {"label", "question", "Close the Quillon wireless status program?", 8, 8, 200, 10},
    {"check", "remove_from_startup", "&Do not start it again when Windows starts", 8, 26, 200, 10},
    {"button", "ok", "OK", 56, 46, 50, 14},
    {"button", "cancel", "Cancel", 112, 46, 50, 14},
};
// Configuration page, landscape and portrait.
constexpr ResControl kConfigWide[] = {
    {"label", "profile_label", "&Profile:", 8, 10, 50, 8},
    {"combo", "profile", "", 62, 8, 120, 12},
    {"button", "defaults", "&Defaults", 232, 8, 40, 14},
    {"label", "ssid_label", "&Network name (SSID):", 8, 32, 80, 8},
    {"edit", "ssid", "", 92, 30, 130, 12},
    {"label", "network_type_label", "Network &type:", 8, 50, 80, 8},
    {"combo", "network_type", "", 92, 48, 130, 12},
    {"label", "channel_label", "&Channel:", 8, 68, 80, 8},
    {"edit", "channel", "", 92, 66, 30, 12},
    {"spin", "channel_spin", "", 122, 66, 10, 12},
    {"label", "rate_label", "Transmit &rate:", 8, 86, 80, 8},
    {"combo", "rate", "", 92, 84, 130, 12},
    {"check", "power_save", "&Power saving", 92, 102, 130, 10},
    {"button", "undo", "&Undo", 188, 120, 40, 14},
    {"button", "apply", "&Apply", 232, 120, 40, 14},
};
constexpr ResControl kConfigTall[] = {
    {"label", "profile_label", "&Profile:", 8, 8, 120, 8},
    {"combo", "profile", "", 8, 18, 120, 12},
    {"button", "defaults", "&Defaults", 72, 34, 56, 14},
    {"label", "ssid_label", "&Network name (SSID):", 8, 54, 120, 8},
    {"edit", "ssid", "", 8, 64, 120, 12},
    {"label", "network_type_label", "Network &type:", 8, 80, 120, 8},
    {"combo", "network_type", "", 8, 90, 120, 12},
    {"label", "channel_label", "&Channel:", 8, 106, 60, 8},
    {"edit", "channel", "", 70, 104, 30, 12},
    {"spin", "channel_spin", "", 100, 104, 10, 12},
    {"label", "rate_label", "Transmit &rate:", 8, 122, 120, 8},
    {"combo", "rate", "", 8, 132, 120, 12},
    {"check", "power_save", "&Power saving", 8, 150, 120, 10},
    {"button", "undo", "&Undo", 8, 176, 56, 14},
    {"button", "apply", "&Apply", 72, 176, 56, 14},
};
constexpr ResControl kWepWide[] = {
    {"check", "wep_enable", "&Encrypt data (WEP)", 8, 8, 120, 10},
    {"radio", "key_length_64", "&64-bit keys", 8, 24, 70, 10},
    {"radio", "key_length_128", "&128-bit keys", 84, 24, 70, 10},
    {"radio", "format_text", "Keys as &text", 8, 38, 70, 10},
    {"radio", "format_hex", "Keys as &hexadecimal", 84, 38, 90, 10},
    {"radio", "entry_phrase", "From a pass &phrase:", 8, 52, 80, 10},
    {"edit", "pass_phrase", "", 92, 50, 180, 12},
    {"radio", "entry_keys", "&Keys:", 8, 66, 80, 10},
    {"radio", "default_key_1", "", 8, 80, 10, 10},
    {"edit", "key_1", "", 22, 78, 180, 12},
    {"radio", "default_key_2", "", 8, 94, 10, 10},
    {"edit", "key_2", "", 22, 92, 180, 12},
    {"radio", "default_key_3", "", 8, 108, 10, 10},
    {"edit", "key_3", "", 22, 106, 180, 12},
    {"radio", "default_key_4", "", 8, 122, 10, 10},
    {"edit", "key_4", "", 22, 120, 180, 12},
    {"button", "undo", "&Undo", 232, 104, 40, 14},
    {"button", "apply", "&Apply", 232, 120, 40, 14},
};
constexpr ResControl kWepTall[] = {
    {"check", "wep_enable", "&Encrypt data (WEP)", 8, 8, 120, 10},
    {"radio", "key_length_64", "&64-bit keys", 8, 22, 120, 10},
    {"radio", "key_length_128", "&128-bit keys", 8, 34, 120, 10},
    {"radio", "format_text", "Keys as &text", 8, 48, 120, 10},
    {"radio", "format_hex", "Keys as &hexadecimal", 8, 60, 120, 10},
    {"radio", "entry_phrase", "From a pass &phrase:", 8, 74, 120, 10},
    {"edit", "pass_phrase", "", 22, 86, 106, 12},
    {"radio", "entry_keys", "&Keys:", 8, 100, 120, 10},
    {"radio", "default_key_1", "", 8, 114, 10, 10},
    {"edit", "key_1", "", 22, 112, 106, 12},
    {"radio", "default_key_2", "", 8, 128, 10, 10},
    {"edit", "key_2", "", 22, 126, 106, 12},
    {"radio", "default_key_3", "", 8, 142, 10, 10},
    {"edit", "key_3", "", 22, 140, 106, 12},
    {"radio", "default_key_4", "", 8, 156, 10, 10},
    {"edit", "key_4", "", 22, 154, 106, 12},
    {"button", "undo", "&Undo", 8, 176, 56, 14},
    {"button", "apply", "&Apply", 72, 176, 56, 14},
};
constexpr ResControl kAboutPage[] = {
    {"icon", "program_icon", "", 8, 8, 20, 20},
    {"label", "maker", "", 34, 8, 200, 8},
    {"label", "product", "", 34, 20, 200, 8},
    {"label", "applet_version", "", 34, 32, 200, 8},
    {"label", "driver_version", "", 34, 44, 200, 8},
    {"label", "driver_date", "", 34, 56, 200, 8},
    {"label", "firmware_version", "", 34, 68, 200, 8},
    {"label", "mac_address", "", 34, 80, 200, 8},
};
constexpr ResControl kAboutTall[] = {
    {"icon", "program_icon", "", 8, 8, 20, 20},
    {"label", "maker", "", 8, 34, 120, 8},
    {"label", "product", "", 8, 46, 120, 8},
    {"label", "applet_version", "", 8, 58, 120, 8},
    {"label", "driver_version", "", 8, 70, 120, 8},
    {"label", "driver_date", "", 8, 82, 120, 8},
    {"label", "firmware_version", "", 8, 94, 120, 8},
    {"label", "mac_address", "", 8, 106, 120, 8},
};
constexpr ResControl kLinkWide[] = {
    {"label", "state_label", "Link:", 8, 10, 60, 8},
    {"label", "link_state", "", 72, 10, 190, 16},
    {"label", "quality_label", "Link quality:", 8, 32, 60, 8},
    {"label", "quality", "", 72, 32, 100, 8},
    {"progress", "quality_bar", "", 176, 32, 90, 8},
    {"label", "signal_label", "Signal strength:", 8, 46, 60, 8},
    {"label", "signal", "", 72, 46, 100, 8},
    {"progress", "signal_bar", "", 176, 46, 90, 8},
    {"label", "rate_label", "Rate:", 8, 60, 60, 8},
    {"label", "rate", "", 72, 60, 100, 8},
    {"label", "channel_label", "Channel:", 8, 74, 60, 8},
    {"label", "channel", "", 72, 74, 100, 8},
    {"label", "activity_label", "Activity:", 8, 88, 60, 8},
    {"label", "sent", "", 72, 88, 90, 8},
    {"label", "received", "", 166, 88, 90, 8},
    {"button", "radio", "Turn Radio Off", 8, 120, 70, 14},
    {"button", "restart", "&Restart", 202, 120, 70, 14},
};
constexpr ResControl kLinkTall[] = {
    {"label", "state_label", "Link:", 8, 8, 120, 8},
    {"label", "link_state", "", 8, 18, 120, 24},
    {"label", "quality_label", "Link quality:", 8, 46, 120, 8},
    {"label", "quality", "", 8, 56, 120, 8},
    {"progress", "quality_bar", "", 8, 66, 120, 8},
    {"label", "signal_label", "Signal strength:", 8, 78, 120, 8},
    {"label", "signal", "", 8, 88, 120, 8},
    {"progress", "signal_bar", "", 8, 98, 120, 8},
    {"label", "rate_label", "Rate:", 8, 110, 40, 8},
    {"label", "rate", "", 50, 110, 78, 8},
    {"label", "channel_label", "Channel:", 8, 122, 40, 8},
    {"label", "channel", "", 50, 122, 78, 8},
    {"label", "activity_label", "Activity:", 8, 134, 40, 8},
    {"label", "sent", "", 50, 134, 78, 8},
    {"label", "received", "", 50, 144, 78, 8},
    {"button", "radio", "Turn Radio Off", 8, 176, 56, 14},
    {"button", "restart", "&Restart", 72, 176, 56, 14},
};
constexpr ResControl kPcCardPage[] = {
    {"label", "io_label", "&I/O base (hexadecimal):", 8, 10, 90, 8},
    {"edit", "io_base", "", 102, 8, 40, 12},
    {"label", "irq_label", "I&nterrupt:", 8, 28, 90, 8},
    {"edit", "irq", "", 102, 26, 40, 12},
    {"label", "note", "The new values take effect when the driver next starts.", 8, 48, 264, 8},
    {"button", "undo", "&Undo", 188, 120, 40, 14},
    {"button", "apply", "&Apply", 232, 120, 40, 14},
};
constexpr ResControl kAboutBox[] = {
    {"icon", "program_icon", "", 8, 8, 20, 20},
    {"label", "product", "Quillon Wireless LAN", 34, 8, 160, 8},
    {"label", "maker", "Corvane Systems Corporation", 34, 20, 160, 8},
    {"label", "version", "", 34, 32, 160, 8},
    {"button", "ok", "OK", 80, 50, 50, 14},
};

template <std::size_t N>
constexpr ResDialog dialog(std::uint32_t id, const char* caption, int w, int h, const ResControl (&controls)[N]) {
  return ResDialog{id, caption, w, h, controls, N};
}

constexpr ResDialog kDialogs[] = {
    dialog(256, "Quillon Wireless Status", 180, 36, kTrayMain),
    dialog(258, "Quillon Wireless Status", 216, 66, kTrayExit),
    // Landscape forms 264-267, portrait forms 268-271, in page order:
    // configuration, encryption, About, link status.
    dialog(264, "Configuration", 280, 140, kConfigWide),
    dialog(265, "Encryption", 280, 140, kWepWide),
    dialog(266, "About", 280, 140, kAboutPage),
    dialog(267, "Link Status", 280, 140, kLinkWide),
    dialog(268, "Configuration", 136, 196, kConfigTall),
    dialog(269, "Encryption", 136, 196, kWepTall),
    dialog(270, "About", 136, 196, kAboutTall),
    dialog(271, "Link Status", 136, 196, kLinkTall),
    dialog(273, "PC Card", 280, 140, kPcCardPage),
    dialog(990, "About Quillon Wireless LAN", 200, 70, kAboutBox),
};

// --- the tray's menu: sub-menu 0 the short one, 1 the extended one, 2 the pages alone
constexpr ResMenuItem kShortMenu[] = {
    {"&Configure...", 32768}, {"&Encryption...", 32782}, {nullptr, 0},
    {"Radio &On", 32778},     {"Radio O&ff", 32779},     {nullptr, 0},
    {"E&xit", 32769},
};
constexpr ResMenuItem kExtendedMenu[] = {
    {"&Configure...", 32768}, {"&Link Status...", 32773}, {"&Encryption...", 32782}, {"&About...", 32774},
    {nullptr, 0},             {"Radio &On", 32778},       {"Radio O&ff", 32779},     {nullptr, 0},
    {"E&xit", 32769},         {"&Remove from Startup...", 32772},
};
constexpr ResMenuItem kPagesMenu[] = {
    {"&Configure...", 32768}, {"&Link Status...", 32773}, {"&Encryption...", 32782}, {"&About...", 32774},
};
constexpr ResPopup kTrayPopups[] = {
    {"Status", kShortMenu, std::size(kShortMenu)},
    {"Status", kExtendedMenu, std::size(kExtendedMenu)},
    {"Pages", kPagesMenu, std::size(kPagesMenu)},
};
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
  std::array<std::uint32_t, 256> px{};
  for (auto& p : px) p = pressed ? kPressed : kClear;
  for (int bar = 0; bar < 4; ++bar) {
    const int x0 = 1 + bar * 4, height = 4 + bar * 3;
    for (int y = 15 - height; y < 15; ++y) {
      for (int x = x0; x < x0 + 3; ++x) {
        const bool edge = x == x0 || x == x0 + 2 || y == 15 - height;
        px[static_cast<std::size_t>(y * 16 + x)] = edge ? kOutline : (bar < lit ? colour : kGrey);
      }
    }
  }
  if (radio_off) {
    for (int i = 1; i < 15; ++i) {
      px[static_cast<std::size_t>(i * 16 + i)] = kRed;
      px[static_cast<std::size_t>(i * 16 + (15 - i))] = kRed;
    }
  }
  return px;
}

// The program icon: an antenna mast sending waves, 32 by 32.
constexpr std::array<std::uint32_t, 1024> program_icon() {
  std::array<std::uint32_t, 1024> px{};
  for (int y = 12; y < 31; ++y) {
    px[static_cast<std::size_t>(y * 32 + 15)] = kOutline;
    px[static_cast<std::size_t>(y * 32 + 16)] = kOutline;
  }
  for (int x = 10; x < 22; ++x) px[static_cast<std::size_t>(30 * 32 + x)] = kOutline;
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

constexpr auto kIcon512 = link_icon(4, kGreen, false, false);
constexpr auto kIcon513 = link_icon(3, kYellow, false, false);
constexpr auto kIcon514 = link_icon(1, kRed, false, false);
constexpr auto kIcon515 = link_icon(0, kGrey, true, false);
constexpr auto kIcon516 = link_icon(4, kGreen, false, true);
constexpr auto kIcon517 = link_icon(3, kYellow, false, true);
constexpr auto kIcon518 = link_icon(1, kRed, false, true);
constexpr auto kIcon519 = link_icon(0, kGrey, true, true);
constexpr auto kIcon128 = program_icon();

constexpr ResIcon kIcons[] = {
    {128, 32, 32, kIcon128.data()}, {512, 16, 16, kIcon512.data()}, {513, 16, 16, kIcon513.data()},
    {514, 16, 16, kIcon514.data()}, {515, 16, 16, kIcon515.data()}, {516, 16, 16, kIcon516.data()},
    {517, 16, 16, kIcon517.data()}, {518, 16, 16, kIcon518.data()}, {519, 16, 16, kIcon519.data()},
};

constexpr ResTable kTable = {kResTableVersion, kTexts,  std::size(kTexts),  kDialogs, std::size(kDialogs),
                             kMenus,           std::size(kMenus), kIcons, std::size(kIcons)};

}  // namespace

const ResTable& koral_resource_table() { return kTable; }

}  // namespace client
