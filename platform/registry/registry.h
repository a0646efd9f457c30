#pragma once
// The registry every process of the package shares: HKEY_LOCAL_MACHINE and
// the current user's root, keys named without regard to letter case, typed
// values, enumeration by index in creation order, kept in one SQLite file.
//
// Every write is a transaction of its own unless it runs inside
// transaction(); a process killed in the middle leaves the old state or the
// new, never part of it. Several processes may write at once: the file runs
// in write-ahead mode and a writer waits for another's transaction to end.
//
// A store that cannot be used (unreadable, damaged, not a registry, locked
// past the wait) throws RegistryError with a message that says which file
// and what is wrong; it never reads as an empty registry.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform {

// Value types, numbered as the system numbers them.
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_RESOURCE_LIST = 8;

enum class RegRoot { LocalMachine, CurrentUser };

struct RegValue {
  std::uint32_t type = REG_SZ;
  std::vector<std::uint8_t> data;

  bool operator==(const RegValue&) const = default;
  // A text value holds the text and its terminating NUL.
  static RegValue text(std::string_view text);
  // Each text NUL-terminated, then one more NUL.
  static RegValue multi_text(const std::vector<std::string>& texts);
  static RegValue dword(std::uint32_t value);
  static RegValue binary(std::vector<std::uint8_t> bytes, std::uint32_t type = REG_BINARY);

  // The data read back whatever the type says: the text up to its first
  // NUL; the texts of a multi-text list (without the list's final empty
  // one); the number when there are exactly four bytes.
  std::string as_text() const;
  std::vector<std::string> as_texts() const;
  std::optional<std::uint32_t> as_dword() const;
};

struct NamedRegValue {
  std::string name;
  RegValue value;
};

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Registry {
 public:
  // How long a writer waits for another process's transaction.
  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  // Opens the store in `file`, creating it (and its folder) when missing.
  explicit Registry(std::filesystem::path file, std::chrono::milliseconds wait = kDefaultWait);
  // The store in `file` for reading only: nothing is created, converted or
  // written, and a write throws. nullptr when there is no registry there
  // (no file, or an empty one); a file that cannot be used throws as above.
  static std::unique_ptr<Registry> open_for_reading(std::filesystem::path file,
                                                    std::chrono::milliseconds wait = kDefaultWait);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // $KORAL_REGISTRY, else $XDG_STATE_HOME/koral/registry.db, else
  // ~/.local/state/koral/registry.db.
  static std::filesystem::path default_location();

  const std::filesystem::path& file() const { return file_; }

  // Paths are key names joined with backslashes, relative to the root; an
  // empty path is the root itself.
  bool key_exists(RegRoot root, std::string_view path);
  // Creates the key and every missing key above it. A path that is not
  // valid_key_path throws std::invalid_argument, here and in write().
  void create_key(RegRoot root, std::string_view path);
  // The name (as created) of the index-th subkey in creation order, nullopt
  // past the end or when the key is missing.
  std::optional<std::string> subkey_at(RegRoot root, std::string_view path, std::size_t index);
  std::optional<NamedRegValue> value_at(RegRoot root, std::string_view path, std::size_t index);
  std::optional<RegValue> read(RegRoot root, std::string_view path, std::string_view name);
  // Creates the key when missing. A value written again keeps its place.
  void write(RegRoot root, std::string_view path, std::string_view name, const RegValue& value);
  // False when the key or the value is missing.
  bool delete_value(RegRoot root, std::string_view path, std::string_view name);
  // Deletes a key without subkeys and its values; false when it is missing,
  // has subkeys, or is a root.
  bool delete_key(RegRoot root, std::string_view path);
  // Deletes the key with everything under it; false when it is missing or a root.
  bool delete_tree(RegRoot root, std::string_view path);

  // Runs `body` as one transaction: all of its writes land, or none (when
  // it throws, or the process dies before the end). May be nested.
  void transaction(const std::function<void()>& body);

 private:
  struct ReadOnly {};
  Registry(std::filesystem::path file, std::chrono::milliseconds wait, ReadOnly);
  struct NoRegistry {};
  // True when the file is ours, false when it holds nothing yet; another
  // program's database throws.
  // Opens the file with `flags` and runs `setup` on it; the file is closed
  // again when either fails.
  void open_file(int flags, std::chrono::milliseconds wait, const std::function<void()>& setup);
  bool check_ours();
  void check_pages();

  class Statement;
  std::optional<std::int64_t> find_key(RegRoot root, std::string_view path);
  std::int64_t make_key(RegRoot root, std::string_view path);
  void exec(const char* sql);
  [[noreturn]] void fail(const std::string& what, int code);
  Statement prepare(const char* sql);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  int depth_ = 0;
};

// A key path whose names hold no control character. Key names are written
// bare on the text form's key lines, where a line break would end the line.
bool valid_key_path(std::string_view path);

// "HKEY_LOCAL_MACHINE", "HKLM", "HKEY_CURRENT_USER", "HKCU" (any case).
std::optional<RegRoot> parse_root(std::string_view name);
std::string_view root_name(RegRoot root);
std::string_view type_name(std::uint32_t type);

}  // namespace platform
