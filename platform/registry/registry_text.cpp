/*
 * Converts registry contents to and from a line-based text form: key lines "[ROOT\path]" followed
 * by value lines "name"=type:data, with quoted texts escaped so that each stays on one line.
 * Export walks a key depth-first through value_at and subkey_at, writing a key's values before its
 * subkeys. Import parses the whole text into a list of entries first and stops at the first bad
 * line, reporting its line number. Only a fully parsed text is applied, inside one outer
 * transaction that the nested writes join. format_value and parse_value handle the type:data part
 * in both directions.
 */
#include "platform/registry/registry_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace platform {

namespace {

// Quoted, with \" and \\; line breaks, tabs and other control characters
// as \n, \r, \t and \xHH, so that every text stays on its line.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      // Four characters and a NUL fit; for example, byte 0x01 becomes \x01.
      char b[5];
      std::snprintf(b, sizeof b, "\\x%02x", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Returns -1 for anything that is not a hexadecimal digit, which unquote uses to reject a short \x
// escape.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text at the start of `text`; advances past it. A NUL byte in
// the file is refused rather than stored with what follows it.
std::optional<std::string> unquote(std::string_view& text, std::string* error = nullptr) {
  // Returns nullopt with `error` untouched when there is no opening quote, no closing quote, or a
  // backslash at the very end. Only the NUL and \x cases set a message.
  if (text.empty() || text[0] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') {
      if (error) *error = "a NUL character inside a quoted text (write it as \\x00)";
      return std::nullopt;
    }
    if (c == '\\') {
      if (++i == text.size()) return std::nullopt;
      // n, r, t and x are translated; any other escaped character, such as a quote or a backslash,
      // stands for itself.
      c = text[i];
      if (c == 'n') {
        c = '\n';
      } else if (c == 'r') {
        c = '\r';
      } else if (c == 't') {
        c = '\t';
      } else if (c == 'x') {
        const int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          if (error) *error = "\\x takes two hexadecimal digits";
          return std::nullopt;
        }
        // Two digits make one byte: \x4a gives 0x4a, and \x00 gives a NUL, which unquote_text
        // refuses in values.
        c = static_cast<char>(high << 4 | low);
        i += 2;
      }
    } else if (c == '"') {
      // Moves the caller's view past the closing quote so the caller can check what follows.
      text.remove_prefix(i + 1);
      return out;
    }
    out += c;
  }
  return std::nullopt;
}

// A text value ends at its first NUL: one inside would lose what follows.
std::optional<std::string> unquote_text(std::string_view& text, std::string& error) {
  auto t = unquote(text, &error);
  // unquote can yield a NUL only through \x00, because a raw NUL already fails there.
  if (t && t->find('\0') != std::string::npos) {
    error = "a text value cannot hold a NUL character";
    return std::nullopt;
  }
  return t;
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Four bytes hold ",hh" and its NUL. {0x01, 0xab} becomes "01,ab", and an empty vector becomes
    // an empty string.
    std::snprintf(b, sizeof b, i ? ",%02x" : "%02x", bytes[i]);
    out += b;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (const char c : text) {
    // Separators are allowed only between whole bytes: "0a,b" fails, while "0ab1" gives two bytes
    // with no separator. An empty text gives an empty vector.
    if (c == ',' || c == ' ' || c == ':') {
      if (high >= 0) return std::nullopt;  // a lone digit
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

std::optional<std::uint32_t> parse_number(std::string_view text, int base) {
  // Base 0 picks hexadecimal after a 0x or 0X prefix and decimal otherwise. "0x" alone keeps base
  // 10 and then fails on the x.
  if (base == 0) {
    base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      text.remove_prefix(2);
      base = 16;
    }
  }
  std::uint32_t v = 0;
  // from_chars into a 32-bit unsigned reports out-of-range on overflow and takes no sign, so
  // "100000000" in base 16 and "-1" are both refused. Leftover characters or an empty text also
  // fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::string key_line(RegRoot root, std::string_view path) {
  std::string line = "[" + std::string(root_name(root));
  // The root's own line has no backslash, so an empty path gives "[HKEY_CURRENT_USER]".
  if (!path.empty()) line += "\\" + std::string(path);
  return line + "]\n";
}

void export_key(Registry& registry, RegRoot root, const std::string& path, std::string& out) {
  out += key_line(root, path);
  // Indexes count up until value_at or subkey_at returns nullopt, and each call looks the key up
  // again.
  for (std::size_t i = 0;; ++i) {
    const auto v = registry.value_at(root, path, i);
    if (!v) break;
    out += quote(v->name) + "=" + format_value(v->value) + "\n";
  }
  for (std::size_t i = 0;; ++i) {
    const auto sub = registry.subkey_at(root, path, i);
    if (!sub) break;
    // A blank line separates each subkey's block. A subkey's path is the parent path plus a
    // backslash and the name as created.
    out += "\n";
    export_key(registry, root, path.empty() ? *sub : path + "\\" + *sub, out);
  }
}

}  // namespace

std::string format_value(const RegValue& value) {
  switch (value.type) {
    case REG_SZ:
      // Only the text before the first NUL is shown.
      return "sz:" + quote(value.as_text());
    case REG_MULTI_SZ: {
      std::string out = "multi_sz:";
      const auto texts = value.as_texts();
      // An empty list gives "multi_sz:" with nothing after it, which parse_value reads back as an
      // empty list.
      for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + quote(texts[i]);
      return out;
    }
    case REG_DWORD:
      if (const auto n = value.as_dword()) {
        char b[16];
        // Eight zero-padded hex digits, so 255 becomes dword:000000ff, the form parse_value reads
        // back in base 16.
        std::snprintf(b, sizeof b, "%08x", *n);
        return std::string("dword:") + b;
      }
      return "binary:" + hex_bytes(value.data);  // a damaged number shows its bytes
    case REG_RESOURCE_LIST:
      return "resource_list:" + hex_bytes(value.data);
    case REG_BINARY:
      return "binary:" + hex_bytes(value.data);
    default:
      return "hex(" + std::to_string(value.type) + "):" + hex_bytes(value.data);
  }
}

std::variant<RegValue, std::string> parse_value(std::string_view text) {
  // Splits at the first colon, so the data part may hold further colons.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::string("a value is type:data");
  const auto type = text.substr(0, colon);
  auto data = text.substr(colon + 1);
  std::string error;
  if (type == "sz") {
    auto t = unquote_text(data, error);
    if (!error.empty()) return error;
    // Anything left after the closing quote, or no quoted text at all, is refused.
    if (!t || !data.empty()) return std::string("a text value is one quoted text");
    return RegValue::text(*t);
  }
  if (type == "multi_sz") {
    std::vector<std::string> texts;
    while (!data.empty()) {
      auto t = unquote_text(data, error);
      if (!error.empty()) return error;
      if (!t) return std::string("a multi-text value is quoted texts joined by commas");
      texts.push_back(*t);
      if (!data.empty()) {
        if (data[0] != ',') return std::string("a multi-text value is quoted texts joined by commas");
        data.remove_prefix(1);
      }
    }
    return RegValue::multi_text(texts);
  }
  if (type == "dword") {
    // Base 16 with no prefix: "000000ff" is 255, and up to 8 digits fit in 32 bits.
    const auto v = parse_number(data, 16);
    if (!v) return std::string("a dword value is up to 8 hexadecimal digits");
    return RegValue::dword(*v);
  }
  const bool resources = type == "resource_list";
  if (type == "binary" || resources) {
    auto bytes = parse_hex_bytes(data);
    if (!bytes) return std::string("binary data is hexadecimal bytes joined by commas");
    return RegValue::binary(std::move(*bytes), resources ? REG_RESOURCE_LIST : REG_BINARY);
  }
  return "unknown value type '" + std::string(type) + "' (sz, multi_sz, dword, binary, resource_list)";
}

// Builds a value from separate words rather than from the quoted text form. multi_sz takes every
// word, or none, and every other type takes exactly one. A dword here also accepts decimal or
// 0x-prefixed numbers, so "255" and "0xff" both give 255.
std::variant<RegValue, std::string> value_from_words(std::string_view type, const std::vector<std::string>& data) {
  if (type == "multi_sz") return RegValue::multi_text(data);
  if (data.size() != 1) return "a " + std::string(type) + " value takes one piece of data";
  if (type == "sz") return RegValue::text(data[0]);
  if (type == "dword") {
    const auto v = parse_number(data[0], 0);
    if (!v) return "'" + data[0] + "' is not a 32-bit number";
    return RegValue::dword(*v);
  }
  if (type == "binary" || type == "resource_list") {
    auto bytes = parse_hex_bytes(data[0]);
    if (!bytes) return "'" + data[0] + "' is not hexadecimal bytes";
    return RegValue::binary(std::move(*bytes), type == "binary" ? REG_BINARY : REG_RESOURCE_LIST);
  }
  return "unknown value type '" + std::string(type) + "' (sz, multi_sz, dword, binary, resource_list)";
}

std::optional<std::pair<RegRoot, std::string>> parse_key_name(std::string_view name) {
  // Everything before the first backslash is the root, read by parse_root with its short names.
  // "HKCU\Software\" gives the current user and "Software" once trailing backslashes are trimmed,
  // and a bare root gives an empty path.
  const auto cut = name.find('\\');
  const auto root = parse_root(name.substr(0, cut));
  if (!root) return std::nullopt;
  std::string path = cut == std::string_view::npos ? std::string() : std::string(name.substr(cut + 1));
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return std::pair{*root, path};
}

std::optional<std::string> export_tree(Registry& registry, RegRoot root, std::string_view path) {
  // key_exists is checked first, so a missing key gives nullopt rather than a lone key line.
  if (!registry.key_exists(root, path)) return std::nullopt;
  std::string out;
  export_key(registry, root, std::string(path), out);
  return out;
}

std::optional<std::string> import_text(Registry& registry, std::string_view text) {
  // Parsed lines are kept here until the whole text is known to be valid.
  struct Entry {
    RegRoot root;
    std::string path;
    std::optional<NamedRegValue> value;  // none: the key alone
  };
  std::vector<Entry> entries;
  std::optional<std::pair<RegRoot, std::string>> key;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // number counts every line, blank and comment lines included, so messages match the file's own
    // line numbers.
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Lines that start with ; or # are comments.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const auto where = "line " + std::to_string(number) + ": ";
    if (line[0] == '[') {
      if (line.back() != ']') return where + "a key line is [ROOT\\path]";
      key = parse_key_name(line.substr(1, line.size() - 2));
      if (!key) return where + "a key begins with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER";
      if (!valid_key_path(key->second)) return where + "a key name cannot hold a control character";
      // A key line is recorded on its own, so a key without values is still created.
      entries.push_back({key->first, key->second, std::nullopt});
      continue;
    }
    if (!key) return where + "a value before any [key] line";
    auto rest = line;
    std::string error;
    // rest is left just past the name's closing quote, where the = must follow.
    auto name = unquote(rest, &error);
    if (!error.empty()) return where + error;
    if (!name || rest.empty() || rest[0] != '=') return where + "a value line is \"name\"=type:data";
    rest.remove_prefix(1);
    auto value = parse_value(rest);
    if (auto* error = std::get_if<std::string>(&value)) return where + *error;
    entries.push_back({key->first, key->second, NamedRegValue{*name, std::get<RegValue>(value)}});
  }
  // Nothing has been written before this point. The outer transaction makes each write and
  // create_key join it, so a failure partway rolls the whole import back.
  registry.transaction([&] {
    for (const auto& e : entries) {
      if (e.value) {
        registry.write(e.root, e.path, e.value->name, e.value->value);
      } else {
        registry.create_key(e.root, e.path);
      }
    }
  });
  // nullopt means success; any returned text is an error message.
  return std::nullopt;
}

}  // namespace platform
