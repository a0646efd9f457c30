#pragma once
// The small family of typed registry helpers the applet and the tray use for
// every value they keep: each takes a root, a subkey path (empty: the root
// itself), a value name and the data, and says whether it worked. A value of
// another type than the helper's fails the read. Numbers go through the
// number helpers: DWORDs on NT 4.0, decimal or hexadecimal text elsewhere.
//
// A registry that cannot be used at all throws platform::RegistryError from
// here as from the registry itself: that is never a missing value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/windows_family.h"

namespace client {

// The system's code for a bad key (a delete of the root itself).
inline constexpr std::uint32_t ERROR_BADKEY = 1010;
inline constexpr std::size_t kMaxTextBytes = 259;
inline constexpr std::size_t kMaxBinaryBytes = 2048;

class RegistryHelpers {
 public:
  RegistryHelpers(platform::Registry& registry, platform::WindowsFamily family)
      : registry_(registry), family_(family) {}

  platform::Registry& registry() { return registry_; }
  platform::WindowsFamily family() const { return family_; }

  using Root = platform::RegRoot;

  bool write_text(Root root, std::string_view subkey, std::string_view name, std::string_view text);
  // At most `capacity` bytes of the text (kMaxTextBytes, as the fixed
  // buffer of every other caller holds), up to its first NUL.
  bool read_text(Root root, std::string_view subkey, std::string_view name, std::string& text,
                 std::size_t capacity = kMaxTextBytes);

  bool write_multi_text(Root root, std::string_view subkey, std::string_view name,
                        const std::vector<std::string>& texts);
  bool read_multi_text(Root root, std::string_view subkey, std::string_view name, std::vector<std::string>& texts);

  bool write_dword(Root root, std::string_view subkey, std::string_view name, std::uint32_t value);
  bool read_dword(Root root, std::string_view subkey, std::string_view name, std::uint32_t& value);

  // Refuses no bytes and more than kMaxBinaryBytes.
  bool write_binary(Root root, std::string_view subkey, std::string_view name, std::span<const std::uint8_t> bytes);
  // Fails when the value is longer than `capacity`, as a fixed buffer would.
  bool read_binary(Root root, std::string_view subkey, std::string_view name, std::vector<std::uint8_t>& bytes,
                   std::size_t capacity = kMaxBinaryBytes);

  // DWORD on NT 4.0, else the text "%ld" / "%lX".
  bool write_number(Root root, std::string_view subkey, std::string_view name, long value);
  bool read_number(Root root, std::string_view subkey, std::string_view name, long& value);
  bool write_hex_number(Root root, std::string_view subkey, std::string_view name, long value);
  bool read_hex_number(Root root, std::string_view subkey, std::string_view name, long& value);

  // Deletes every child depth-first, then the key. An empty path fails with
  // ERROR_BADKEY in last_error().
  bool delete_tree(Root root, std::string_view subkey);
  // Deletes the destination tree, then copies the source's values and
  // subkeys with their types into it, in one transaction.
  bool copy_tree(Root from_root, std::string_view from, Root to_root, std::string_view to);

  std::uint32_t last_error() const { return last_error_; }

 private:
  // The value when it is there and of `type`; else nullopt with last_error() set.
  std::optional<platform::RegValue> read_typed(Root root, std::string_view subkey, std::string_view name,
                                               std::uint32_t type);
  bool write_value(Root root, std::string_view subkey, std::string_view name, const platform::RegValue& value);
  bool read_number_in(Root root, std::string_view subkey, std::string_view name, int base, long& value);
  bool write_number_in(Root root, std::string_view subkey, std::string_view name, const char* format, long value);
  void copy_key(Root from_root, const std::string& from, Root to_root, const std::string& to);

  platform::Registry& registry_;
  platform::WindowsFamily family_;
  std::uint32_t last_error_ = 0;
};

}  // namespace client
