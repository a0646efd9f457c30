#pragma once
// Profile (INI) files the way the dialog programs expect them: sections and
// keys found regardless of letter case, values as text, numbers read with a
// default, and writes that change one value and keep every other line of the
// file (comments, order, foreign sections) as it stood.
//
// Each call reads the file afresh, so two programs sharing a file see each
// other's writes. A write replaces the whole file in one rename: a crash in
// the middle leaves either the old file or the new one, never half of either.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One change of a profile: `key` set to `value`, or removed without one.
struct ProfileChange {
  std::string_view key;
  const std::string* value;  // nothing: remove the key
};

class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // The value of `key` in `section`, without surrounding blanks and without
  // one pair of enclosing quotes; `fallback` when the file, the section or
  // the key is missing. At most `max_chars` characters are returned, as a
  // fixed caller buffer of max_chars + 1 bytes would hold them.
  std::string read_string(std::string_view section, std::string_view key, std::string_view fallback = {},
                          std::size_t max_chars = kUnlimited) const;

  // The leading decimal number of the value (an optional sign, then digits;
  // "12abc" is 12, "abc" is 0); `fallback` when the key is missing.
  long read_int(std::string_view section, std::string_view key, long fallback) const;

  // Sets `key` in `section`, adding the section at the end of the file or
  // the key at the end of its section when they are missing. Returns false
  // when the file could not be written; the old file is then untouched.
  bool write_string(std::string_view section, std::string_view key, std::string_view value);

  // Sets several keys of one section in a single write: either all of them
  // reach the file or none does.
  bool write_strings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);

  // Removes `key` from `section`; true when the file is as asked afterwards.
  bool remove_key(std::string_view section, std::string_view key);

  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

 private:
  std::optional<std::string> raw_value(std::string_view section, std::string_view key) const;
  bool update(std::string_view section, const std::vector<ProfileChange>& changes);

  std::filesystem::path path_;
};

// What ProfileFile does to a profile's text, on the text in memory: the file
// is read, one of these applied, and the result written back.
// The value of `key` in `section`, without surrounding blanks and one pair
// of enclosing quotes; nothing when the section or the key is missing.
std::optional<std::string> profile_value(std::string_view contents, std::string_view section, std::string_view key);
// The leading decimal number of a value, as read_int reads it.
long profile_number(std::string_view value);
// `contents` with the changes made in `section`, every other line kept;
// nothing when a value holds a line break (it would become lines of its own).
std::optional<std::string> profile_with_changes(std::string_view contents, std::string_view section,
                                                const std::vector<ProfileChange>& changes);

// Replaces `path` with `contents` through a temporary file in the same folder
// that is flushed to disk and then renamed over the target. Creates missing
// folders. Returns false (and leaves the old file alone) on any failure.
bool write_file_atomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace platform
