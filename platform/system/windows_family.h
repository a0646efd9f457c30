#pragma once
// Which Windows family the package behaves as: the client programs and the
// driver host ask the same question, so that each family's registry layout
// and request path are used by both sides alike. The setting is the
// environment variable KORAL_WINDOWS ("95", "98", "ME" or "9x"; "NT4";
// "2000" or "XP"); without it the package is on Windows 2000/XP.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class WindowsFamily { Win9x, Nt4, Win2000Xp };

inline constexpr std::string_view kWindowsFamilyVariable = "KORAL_WINDOWS";

// nullopt when the text names no family.
std::optional<WindowsFamily> parse_windows_family(std::string_view text);
std::string_view windows_family_name(WindowsFamily family);

// The family the setting chooses. Throws std::invalid_argument naming the
// variable and its value when the setting names no family.
WindowsFamily windows_family();

// The version word of a family as the system gives it: the high bit set on
// 95/98/ME, the major version in the low byte, the minor in the next.
std::uint32_t version_word(WindowsFamily family);

}  // namespace platform

// The version word of the family in effect.
std::uint32_t GetVersion();
