/*
 * Maps the KORAL_WINDOWS setting to a Windows family, and each family to the version word
 * GetVersion reports. windows_family() reads the variable on every call, gives 2000/XP when it is
 * unset or empty, and throws when parse_windows_family matches nothing.
 */
#include "platform/system/windows_family.h"

#include <strings.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace platform {

std::optional<WindowsFamily> parse_windows_family(std::string_view text) {
  const std::string t(text);
  // Names are compared without regard to case, list by list, so "me" and "9X" both give Win9x; any
  // other text, "NT 4" among them, gives nullopt.
  for (const char* name : {"95", "98", "ME", "9x"}) {
    if (::strcasecmp(t.c_str(), name) == 0) return WindowsFamily::Win9x;
  }
  for (const char* name : {"NT4", "NT 4.0", "NT4.0"}) {
    if (::strcasecmp(t.c_str(), name) == 0) return WindowsFamily::Nt4;
  }
  for (const char* name : {"2000", "XP", "2000/XP"}) {
    if (::strcasecmp(t.c_str(), name) == 0) return WindowsFamily::Win2000Xp;
  }
  return std::nullopt;
}

std::string_view windows_family_name(WindowsFamily family) {
  switch (family) {
    case WindowsFamily::Win9x: return "95/98/ME";
    case WindowsFamily::Nt4: return "NT 4.0";
    case WindowsFamily::Win2000Xp: return "2000/XP";
  }
  // Reached only for a value outside the enum's three, which then answers as 2000/XP.
  return "2000/XP";
}

WindowsFamily windows_family() {
  const char* setting = std::getenv(std::string(kWindowsFamilyVariable).c_str());
  if (!setting || !*setting) return WindowsFamily::Win2000Xp;
  if (const auto family = parse_windows_family(setting)) return *family;
  throw std::invalid_argument(std::string(kWindowsFamilyVariable) + "='" + setting +
                              "' names no Windows family (95, 98, ME, 9x, NT4, 2000 or XP)");
}

std::uint32_t version_word(WindowsFamily family) {
  switch (family) {
    case WindowsFamily::Win9x: return 0xC0000A04;  // 98: 4.10, high bit set
    case WindowsFamily::Nt4: return 0x05650004;    // 4.0, build 1381
    case WindowsFamily::Win2000Xp: return 0x0A280105;  // 5.1, build 2600
  }
  // Same fallback as windows_family_name: a value outside the enum gets the 2000/XP word, whose
  // low byte is 5.
  return 0x0A280105;
}

}  // namespace platform

std::uint32_t GetVersion() { return platform::version_word(platform::windows_family()); }
