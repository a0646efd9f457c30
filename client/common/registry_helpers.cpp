/*
 * Implements the typed helpers over platform::Registry. Every read goes through read_typed, which
 * fetches the value and checks its type, and every write goes through write_value. Each failure
 * leaves a Windows error code in last_error_, and each successful write resets it to 0. The number
 * helpers use the family given at construction to choose between a DWORD and text, and each read
 * helper undoes its matching write helper. copy_tree first checks the source, then the
 * destination, then runs delete and recursive copy_key as one registry transaction.
 */
#include "client/common/registry_helpers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <strings.h>

namespace client {

namespace {
// Windows error codes the helpers report.
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
// These codes have distinct meanings. The first marks refused arguments and unparsable numbers.
// The second marks a binary value longer than the caller's capacity. The third marks a value of
// another type than the helper reads.
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_MORE_DATA = 234;
constexpr std::uint32_t ERROR_UNSUPPORTED_TYPE = 1630;

// An empty parent yields the child alone, so paths built from the root itself get no leading
// backslash. For example, join("", "A") is "A" and join("Net", "A") is "Net\A".
std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  return std::string(a) + "\\" + std::string(b);
}
}  // namespace

std::optional<platform::RegValue> RegistryHelpers::read_typed(Root root, std::string_view subkey,
                                                              std::string_view name, std::uint32_t type) {
  // A missing value and a value of the wrong type get different codes, so callers can tell them
  // apart through last_error().
  auto v = registry_.read(root, subkey, name);
  if (!v) {
    last_error_ = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  if (v->type != type) {
    last_error_ = ERROR_UNSUPPORTED_TYPE;
    return std::nullopt;
  }
  return v;
}

bool RegistryHelpers::write_value(Root root, std::string_view subkey, std::string_view name,
                                  const platform::RegValue& value) {
  // The result of the write is not examined. A registry that cannot be used throws instead, as the
  // header states, so reaching here counts as success.
  registry_.write(root, subkey, name, value);
  last_error_ = 0;
  return true;
}

bool RegistryHelpers::write_text(Root root, std::string_view subkey, std::string_view name, std::string_view text) {
  return write_value(root, subkey, name, platform::RegValue::text(text));
}

bool RegistryHelpers::read_text(Root root, std::string_view subkey, std::string_view name, std::string& text,
                                std::size_t capacity) {
  const auto v = read_typed(root, subkey, name, platform::REG_SZ);
  if (!v) return false;
  std::string t = v->as_text();
  // Over-long text is cut rather than refused. With the default capacity of 259, a 300-byte value
  // comes back as its first 259 bytes and the call still returns true.
  if (t.size() > capacity) t.resize(capacity);
  text = std::move(t);
  return true;
}

bool RegistryHelpers::write_multi_text(Root root, std::string_view subkey, std::string_view name,
                                       const std::vector<std::string>& texts) {
  return write_value(root, subkey, name, platform::RegValue::multi_text(texts));
}

bool RegistryHelpers::read_multi_text(Root root, std::string_view subkey, std::string_view name,
                                      std::vector<std::string>& texts) {
  const auto v = read_typed(root, subkey, name, platform::REG_MULTI_SZ);
  if (!v) return false;
  texts = v->as_texts();
  return true;
}
bool RegistryHelpers::write_dword(Root root, std::string_view subkey, std::string_view name, std::uint32_t value) {
  return write_value(root, subkey, name, platform::RegValue::dword(value));
}

bool RegistryHelpers::read_dword(Root root, std::string_view subkey, std::string_view name, std::uint32_t& value) {
  const auto v = read_typed(root, subkey, name, platform::REG_DWORD);
  if (!v) return false;
  const auto n = v->as_dword();
  // A REG_DWORD value that as_dword cannot turn into a number is reported with the same code as a
  // type mismatch.
  if (!n) return last_error_ = ERROR_UNSUPPORTED_TYPE, false;
  value = *n;
  return true;
}

bool RegistryHelpers::write_binary(Root root, std::string_view subkey, std::string_view name,
                                   std::span<const std::uint8_t> bytes) {
  // The check runs before anything is written. An empty span, or one of 2049 bytes, leaves the
  // registry untouched.
  if (bytes.empty() || bytes.size() > kMaxBinaryBytes) return last_error_ = ERROR_INVALID_PARAMETER, false;
  return write_value(root, subkey, name, platform::RegValue::binary({bytes.begin(), bytes.end()}));
}

bool RegistryHelpers::read_binary(Root root, std::string_view subkey, std::string_view name,
                                  std::vector<std::uint8_t>& bytes, std::size_t capacity) {
  const auto v = read_typed(root, subkey, name, platform::REG_BINARY);
  if (!v) return false;
  // Unlike read_text, an over-long value fails outright and leaves `bytes` unchanged.
  if (v->data.size() > capacity) return last_error_ = ERROR_MORE_DATA, false;
  bytes = v->data;
  return true;
}

bool RegistryHelpers::write_number_in(Root root, std::string_view subkey, std::string_view name, const char* format,
                                      long value) {
  // On NT 4.0 the long is stored as its 32-bit pattern, so -1 becomes 0xFFFFFFFF. Elsewhere it is
  // formatted as text: "%ld" turns -5 into "-5" and "%lX" turns 255 into "FF".
  if (family_ == platform::WindowsFamily::Nt4) return write_dword(root, subkey, name, static_cast<std::uint32_t>(value));
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return write_text(root, subkey, name, text);
}

bool RegistryHelpers::read_number_in(Root root, std::string_view subkey, std::string_view name, int base,
                                     long& value) {
  if (family_ == platform::WindowsFamily::Nt4) {
    std::uint32_t v = 0;
    if (!read_dword(root, subkey, name, v)) return false;
    // Going through int32 sign-extends the value, so the stored 0xFFFFFFFF reads back as -1,
    // matching what write_number_in stored.
    value = static_cast<long>(static_cast<std::int32_t>(v));
    return true;
  }
  std::string text;
  if (!read_text(root, subkey, name, text)) return false;
  // errno is cleared first so that ERANGE can only come from this strtol call.
  errno = 0;
  char* end = nullptr;
  // strtol stops at the first character that is not a digit. In base 10, "12ab" reads as 12, and
  // in base 16 both "FF" and "0xFF" read as 255.
  const long v = std::strtol(text.c_str(), &end, base);
  // A text without a single digit is no number at all.
  if (end == text.c_str() || errno == ERANGE) return last_error_ = ERROR_INVALID_PARAMETER, false;
  value = v;
  return true;
}

bool RegistryHelpers::write_number(Root root, std::string_view subkey, std::string_view name, long value) {
  return write_number_in(root, subkey, name, "%ld", value);
}

bool RegistryHelpers::read_number(Root root, std::string_view subkey, std::string_view name, long& value) {
  return read_number_in(root, subkey, name, 10, value);
}

bool RegistryHelpers::write_hex_number(Root root, std::string_view subkey, std::string_view name, long value) {
  return write_number_in(root, subkey, name, "%lX", value);
}

bool RegistryHelpers::read_hex_number(Root root, std::string_view subkey, std::string_view name, long& value) {
  return read_number_in(root, subkey, name, 16, value);
}

bool RegistryHelpers::delete_tree(Root root, std::string_view subkey) {
  // An empty path would name the root itself, so it is refused before the registry is touched. A
  // key that does not exist is reported as ERROR_FILE_NOT_FOUND.
  if (subkey.empty()) return last_error_ = ERROR_BADKEY, false;
  if (!registry_.delete_tree(root, subkey)) return last_error_ = ERROR_FILE_NOT_FOUND, false;
  last_error_ = 0;
  return true;
}

void RegistryHelpers::copy_key(Root from_root, const std::string& from, Root to_root, const std::string& to) {
  // The destination key is created first, so a source with no values or subkeys still yields an
  // empty key. Values are copied by index until value_at returns nothing.
  registry_.create_key(to_root, to);
  for (std::size_t i = 0;; ++i) {
    const auto v = registry_.value_at(from_root, from, i);
    if (!v) break;
    registry_.write(to_root, to, v->name, v->value);
  }
  for (std::size_t i = 0;; ++i) {
    const auto sub = registry_.subkey_at(from_root, from, i);
    if (!sub) break;
    // Subkeys are copied after all values, recursing one level per subkey, with both paths
    // extended through join.
    copy_key(from_root, join(from, *sub), to_root, join(to, *sub));
  }
}

bool RegistryHelpers::copy_tree(Root from_root, std::string_view from, Root to_root, std::string_view to) {
  if (!registry_.key_exists(from_root, from)) return last_error_ = ERROR_FILE_NOT_FOUND, false;
  if (to.empty()) return last_error_ = ERROR_BADKEY, false;
  // A destination inside the source would copy itself without end.
  const std::string source = std::string(from) + "\\";
  const std::string target = std::string(to) + "\\";
  if (from_root == to_root && target.size() >= source.size() &&
      ::strncasecmp(target.c_str(), source.c_str(), source.size()) == 0) {
    return last_error_ = ERROR_INVALID_PARAMETER, false;
  }
  // Deleting the destination first means values and subkeys missing from the source do not survive
  // the copy. The result of that delete is ignored, so a destination that did not exist is fine.
  registry_.transaction([&] {
    registry_.delete_tree(to_root, to);
    copy_key(from_root, std::string(from), to_root, std::string(to));
  });
  last_error_ = 0;
  return true;
}

}  // namespace client
