#pragma once
// The registry as text, for people and scripts: what `koralreg` shows,
// exports and imports.
//
//   [HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\KORALNDS\Parameters]
//   "SSID"=sz:"office"
//   "Keys"=multi_sz:"one","two"
//   "KORALIOC"=dword:00000001
//   "Blob"=binary:01,02,ff
//   "Resources"=resource_list:01,00
//
// Texts and value names are quoted, with \" and \\ inside and line breaks,
// tabs and other control characters as \n, \r, \t and \xHH; a text value
// holds no NUL. A line starting with ';' or '#' is a comment. Key names hold
// no control characters (the registry refuses them).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry/registry.h"

namespace platform {

// "type:data" as in the lines above.
std::string format_value(const RegValue& value);
std::variant<RegValue, std::string> parse_value(std::string_view text);

// A value from a type name (sz, multi_sz, dword, binary, resource_list) and
// its data as a person types it: the text; each text; a number, decimal or
// 0x hexadecimal; hexadecimal bytes, with or without commas or blanks.
std::variant<RegValue, std::string> value_from_words(std::string_view type, const std::vector<std::string>& data);

// "HKLM\Path" into its root and path; nullopt without a known root.
std::optional<std::pair<RegRoot, std::string>> parse_key_name(std::string_view name);

// The key, its values and every key below it, nullopt when it is missing.
std::optional<std::string> export_tree(Registry& registry, RegRoot root, std::string_view path);

// Reads the whole text first; an error names its line and nothing is
// written. Otherwise every key and value lands in one transaction.
std::optional<std::string> import_text(Registry& registry, std::string_view text);

}  // namespace platform
