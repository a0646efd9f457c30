/*
 * Reads and edits INI-style profile text, in memory and in files. split_lines breaks the text into
 * lines and remembers the line end and whether the last line had one. section_of and key_of
 * classify each line. profile_value scans for a key, apply edits the line list, and
 * profile_with_changes joins the lines back in the original style. ProfileFile rereads the file on
 * every call through read_all, and update writes only changed text, through write_file_atomically.
 * Section and key names compare without regard to ASCII letter case.
 */
#include "platform/profile/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace platform {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The file's lines without their line ends, plus what is needed to join them back the same way.
struct Parsed {
  std::vector<std::string> lines;
  std::string eol = "\n";
  bool final_eol = true;
};

Parsed split_lines(std::string_view contents) {
  Parsed p;
  // One CRLF anywhere makes CRLF the line end for the whole rewritten file.
  if (contents.find("\r\n") != std::string::npos) p.eol = "\r\n";
  std::size_t start = 0;
  // Empty contents give no lines and keep final_eol true. For example, "[A]\r\nx=1" gives the
  // lines "[A]" and "x=1" with final_eol false.
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) {
      p.lines.emplace_back(contents.substr(start));
      p.final_eol = false;
      break;
    }
    std::size_t stop = end;
    // Drops the CR of a CRLF, so lines never end in '\r'.
    if (stop > start && contents[stop - 1] == '\r') --stop;
    p.lines.emplace_back(contents.substr(start, stop - start));
    start = end + 1;
  }
  return p;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> section_of(std::string_view line) {
  line = trim(line);
  // Text after the first ']' is ignored: "[A] ; note" names section A.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

// The key of a "key=value" line (comments and blank lines have none).
std::optional<std::string_view> key_of(std::string_view line) {
  const std::string_view t = trim(line);
  // A '[' line that is not a section header has no key either, and neither does a ';' comment.
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim(line.substr(0, eq));
}

std::optional<std::string> read_all(const std::filesystem::path& path) {
  // Binary mode keeps CR bytes, so split_lines can see CRLF ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

}  // namespace

// Each section header resets in_section. A section name that appears twice is searched in both
// places, and the first matching key wins.
std::optional<std::string> profile_value(std::string_view contents, std::string_view section, std::string_view key) {
  const Parsed p = split_lines(contents);
  bool in_section = false;
  for (const std::string& line : p.lines) {
    if (const auto name = section_of(line)) {
      in_section = same_name(*name, section);
      continue;
    }
    if (!in_section) continue;
    const auto k = key_of(line);
    if (k && same_name(*k, key)) {
      // The value starts after the first '=', so "a=b=c" gives "b=c". An inline "; comment" stays
      // part of the value.
      std::string_view value = trim(std::string_view(line).substr(line.find('=') + 1));
      // Quotes are stripped only when both ends hold the same kind of quote.
      if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                (value.front() == '\'' && value.back() == '\''))) {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
  }
  return std::nullopt;
}

// For example, "12abc" gives 12, and "", "-" and "abc" give 0.
long profile_number(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // Saturate rather than overflow on absurd values a user typed by hand.
    if (n > (LONG_MAX - 9) / 10) break;
    n = n * 10 + (c - '0');
  }
  // n never exceeds LONG_MAX, so negating it cannot overflow.
  return negative ? -n : n;
}

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> ProfileFile::raw_value(std::string_view section, std::string_view key) const {
  const auto contents = read_all(path_);
  if (!contents) return std::nullopt;
  return profile_value(*contents, section, key);
}

std::string ProfileFile::read_string(std::string_view section, std::string_view key, std::string_view fallback,
                                     std::size_t max_chars) const {
  // The cut applies to the fallback too. In the test, a 23-character value with max_chars 19 keeps
  // "192.168.100.200.ext".
  std::string value = raw_value(section, key).value_or(std::string(fallback));
  if (value.size() > max_chars) value.resize(max_chars);
  return value;
}

long ProfileFile::read_int(std::string_view section, std::string_view key, long fallback) const {
  const auto value = raw_value(section, key);
  return value ? profile_number(*value) : fallback;
}

bool ProfileFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  const std::string v(value);
  // ProfileChange only points at its value, so v must live until update returns.
  return update(section, {{key, &v}});
}

bool ProfileFile::write_strings(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<ProfileChange> changes;
  // Changes apply in order, so a later entry for the same key overrides an earlier one.
  for (const auto& [key, value] : entries) changes.push_back({key, &value});
  return update(section, changes);
}

bool ProfileFile::remove_key(std::string_view section, std::string_view key) {
  return update(section, {{key, nullptr}});
}

namespace {

// Applies one change to the lines in memory.
void apply(Parsed& p, std::string_view section, std::string_view key, const std::string* value) {
  std::optional<std::size_t> section_line;
  std::optional<std::size_t> key_line;
  std::size_t insert_at = 0;
  bool in_section = false;
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    if (const auto name = section_of(p.lines[i])) {
      in_section = !section_line && same_name(*name, section);
      if (in_section) {
        section_line = i;
        insert_at = i + 1;
      }
      continue;
    }
    if (!in_section) continue;
    if (!trim(p.lines[i]).empty()) insert_at = i + 1;
    const auto k = key_of(p.lines[i]);
    if (k && same_name(*k, key) && !key_line) key_line = i;
  }

  if (key_line) {
    if (value) {
      // The whole line is rewritten with the caller's spelling of the key. "Y=2 ; inline" becomes
      // "y=20", losing its spacing and comment.
      p.lines[*key_line] = std::string(key) + "=" + *value;
    } else {
      p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(*key_line));
    }
  } else if (!value) {
    return;
  } else if (section_line) {
    p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(insert_at), std::string(key) + "=" + *value);
  } else {
    // Appended with no blank line before it, directly after the file's last line.
    p.lines.push_back("[" + std::string(section) + "]");
    p.lines.push_back(std::string(key) + "=" + *value);
  }
}

}  // namespace

std::optional<std::string> profile_with_changes(std::string_view contents, std::string_view section,
                                                const std::vector<ProfileChange>& changes) {
  for (const ProfileChange& c : changes) {
    // All values are checked before any is applied, so one line break refuses every change.
    if (c.value && c.value->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  }
  Parsed p = split_lines(contents);
  for (const ProfileChange& c : changes) apply(p, section, c.key, c.value);
  std::string out;
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    out += p.lines[i];
    // A line end follows each line except the last, which gets one only if the original text had
    // one.
    if (i + 1 < p.lines.size() || p.final_eol) out += p.eol;
  }
  return out;
}

bool ProfileFile::update(std::string_view section, const std::vector<ProfileChange>& changes) {
  const auto contents = read_all(path_);
  // A missing file counts as empty. A file that exists but cannot be read makes the call fail.
  if (!contents && std::filesystem::exists(path_)) return false;  // unreadable: never replace it blindly
  const auto out = profile_with_changes(contents.value_or(""), section, changes);
  if (!out) return false;
  // Unchanged text is not rewritten, so removing an absent key returns true without touching the
  // file.
  if (contents && *out == *contents) return true;
  return write_file_atomically(path_, *out);
}

bool write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
  std::error_code ec;
  // A bare file name uses the current folder.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // The error is ignored here; a missing folder then makes mkstemp fail.
  std::filesystem::create_directories(folder, ec);
  // A hidden name next to the target, so the rename stays within one folder. mkstemp replaces the
  // six X's in place, which is why tmp must be writable.
  std::string tmp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, data, left);
    // An interrupted write is retried, and a write of 0 bytes counts as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // Keep the permissions an existing file had; a new one gets the usual 0644
  // less the umask rather than mkstemp's private 0600.
  struct stat st {};
  if (ok && ::stat(path.c_str(), &st) == 0) {
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  } else if (ok) {
    // umask can only be read by setting it, so it is set to 0 and restored. For example, a mask of
    // 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(fd, 0666 & ~mask) == 0;
  }
  // The data reaches the disk before the rename makes the name point at it.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself must reach the disk too, or a crash could bring the
  // old name back.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  // The rename is already done here, so a failure to sync the folder still returns true.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace platform
