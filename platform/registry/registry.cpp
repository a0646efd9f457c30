/*
 * Keeps a two-rooted, case-insensitive key tree of typed values in one SQLite file, held in two
 * tables: keys, where each row points at its parent's id, and vals, where each row points at its
 * key's id. The constructors open the file through open_file, whose setup uses check_ours to
 * decide from the application id whether the file is new, ours or another program's; only the
 * writable constructor stamps the id and builds the schema. Every lookup walks the path one name
 * at a time from a root's fixed id in find_key. Every change runs inside transaction(), which
 * nests by counting depth_. SQLite failures become RegistryError through fail() and describe().
 */
#include "platform/registry/registry.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/bytes/byte_order.h"

namespace platform {

namespace {

// 'KREG': marks the file as ours, so that another program's database is
// refused rather than read as an empty registry.
constexpr int kApplicationId = 0x4B524547;
// The ids of the two root rows that the writable constructor inserts with parent 0: index 0 is
// HKEY_LOCAL_MACHINE and index 1 is the current user.
constexpr std::int64_t kRootIds[] = {1, 2};

// Any root other than LocalMachine maps to the current user's id.
std::int64_t root_id(RegRoot root) { return kRootIds[root == RegRoot::LocalMachine ? 0 : 1]; }

// Splits on backslashes and drops empty names, so a doubled or trailing backslash adds no name. An
// empty path gives no names at all, which find_key and make_key read as the root itself.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto cut = path.find('\\');
    const auto part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

std::string describe(int code) {
  // Only the low byte, the primary result code, is switched on, because open_file turns on
  // extended codes. A code not listed falls back to SQLite's own text.
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "is locked by another process";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return "is damaged or not a registry file";
    case SQLITE_CANTOPEN:
      return "cannot be opened";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "cannot be written";
    case SQLITE_FULL:
      return "cannot grow: the disk is full";
    case SQLITE_IOERR:
      return "cannot be read or written (I/O error)";
    default:
      return sqlite3_errstr(code);
  }
}

}  // namespace

// The NUL is appended after the copy, so "ab" is stored as three bytes. A text that holds its own
// NUL keeps it, and as_text stops there.
RegValue RegValue::text(std::string_view text) {
  RegValue v{REG_SZ, {text.begin(), text.end()}};
  v.data.push_back(0);
  return v;
}

// Example: {"a", "b"} gives a NUL b NUL NUL, and an empty list gives a single NUL.
RegValue RegValue::multi_text(const std::vector<std::string>& texts) {
  RegValue v{REG_MULTI_SZ, {}};
  for (const auto& t : texts) {
    v.data.insert(v.data.end(), t.begin(), t.end());
    v.data.push_back(0);
  }
  v.data.push_back(0);
  return v;
}

// Little-endian: 0x12345678 is stored as 78 56 34 12, which as_dword reads back with get_le32.
RegValue RegValue::dword(std::uint32_t value) {
  return RegValue{REG_DWORD,
                  {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

// Data of any type is read this way, and data with no NUL is returned whole.
std::string RegValue::as_text() const {
  std::string t(data.begin(), data.end());
  if (const auto nul = t.find('\0'); nul != std::string::npos) t.resize(nul);
  return t;
}

std::vector<std::string> RegValue::as_texts() const {
  std::vector<std::string> texts;
  std::string current;
  // Traced on a NUL b NUL NUL: each NUL closes a text, giving "a" and "b", and the last NUL ends
  // the loop with nothing pushed. A lone NUL reads as an empty list, while NUL NUL reads as one
  // empty text, matching multi_text's output for {} and {""}.
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != 0) {
      current += static_cast<char>(data[i]);
    } else if (current.empty() && i + 1 == data.size()) {
      break;  // the list's final NUL
    } else {
      texts.push_back(std::move(current));
      current.clear();
    }
  }
  // Data with no closing NUL still yields its last text.
  if (!current.empty()) texts.push_back(std::move(current));
  return texts;
}

std::optional<std::uint32_t> RegValue::as_dword() const {
  // Any length other than four, including empty, is not a number.
  if (data.size() != 4) return std::nullopt;
  return get_le32(data, 0);
}

RegValue RegValue::binary(std::vector<std::uint8_t> bytes, std::uint32_t type) { return RegValue{type, std::move(bytes)}; }

// Owns one prepared statement for its lifetime and finalizes it on destruction. It holds a
// reference to its Registry, so it must not outlive it. Every failure, from prepare or from step,
// goes through the owner's fail() and throws.
class Registry::Statement {
 public:
  Statement(Registry& owner, const char* sql) : owner_(owner) {
    const int rc = sqlite3_prepare_v2(owner.db_, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) owner.fail("cannot prepare a query", rc);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a string_view into a temporary may be
    // bound.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // The vals.data column is NOT NULL, so a null pointer from an empty vector would make the insert
  // fail; that is why an empty string literal is bound in its place.
  Statement& bind_blob(int i, const std::vector<std::uint8_t>& bytes) {
    // An empty value is stored as an empty blob, not as NULL.
    sqlite3_bind_blob(stmt_, i, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row.
  bool step() {
    // Any other code, including a busy timeout, throws. fail never returns, so no value is needed
    // after it.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    owner_.fail("a query failed", rc);
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) {
    const auto* p = sqlite3_column_text(stmt_, col);
    // The length comes from sqlite3_column_bytes, so an embedded NUL does not cut the text short.
    // A NULL column gives an empty string.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::vector<std::uint8_t> blob(int col) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col));
    // A NULL column or a zero-length blob may come back as a null pointer, and both give an empty
    // vector.
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }

 private:
  Registry& owner_;
  sqlite3_stmt* stmt_ = nullptr;
};

Registry::Registry(std::filesystem::path file, std::chrono::milliseconds wait) : file_(std::move(file)) {
  std::error_code ec;
  // Errors are ignored here; a folder that cannot be made shows up as the open below failing.
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  open_file(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, wait, [&] {
    // Whose file it is comes first: switching the journal mode rewrites the
    // header, and another program's database must be left as it was. It is
    // checked again under the write lock, where another process may have
    // just made it.
    check_ours();
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    // Inside the write lock, a second check_ours that returns true means the schema already
    // exists, from an earlier run or from a process that created it meanwhile, so nothing is built
    // twice.
    transaction([&] {
      if (check_ours()) return;
      exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
      // The root rows take ids 1 and 2 with parent 0, which no other key uses, so find_key starts
      // from them through kRootIds. NOCASE makes names match without regard to case, and the
      // cascade deletes a key's values along with it.
      exec(
          "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
          " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
          "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT,"
          " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
          " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));"
          "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'HKEY_LOCAL_MACHINE'), (2, 0, 'HKEY_CURRENT_USER');");
    });
    // Runs once setup is done, so a damaged file throws here rather than on a later read.
    check_pages();
  });
}

Registry::Registry(std::filesystem::path file, std::chrono::milliseconds wait, ReadOnly) : file_(std::move(file)) {
  open_file(SQLITE_OPEN_READONLY, wait, [&] {
    // An empty file, with no objects and no application id, is not converted. NoRegistry tells
    // open_for_reading to return nullptr.
    if (!check_ours()) throw NoRegistry{};
    check_pages();
  });
}

void Registry::open_file(int flags, std::chrono::milliseconds wait, const std::function<void()>& setup) {
  // SQLite may hand back a handle even when opening fails, so the handle is closed before
  // throwing.
  const int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = "registry " + file_.string() + " " + describe(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw RegistryError(message);
  }
  try {
    // The wait applies to every statement on this handle that finds the file locked. Extended
    // codes are turned on, so fail and describe mask them down to the primary code.
    sqlite3_busy_timeout(db_, static_cast<int>(wait.count()));
    sqlite3_extended_result_codes(db_, 1);
    // Any exception from setup, including NoRegistry, closes the handle before it is rethrown, so
    // db_ is never left half-open.
    setup();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

std::unique_ptr<Registry> Registry::open_for_reading(std::filesystem::path file, std::chrono::milliseconds wait) {
  std::error_code ec;
  // A read-only open cannot create the file, so a missing file is answered with nullptr before
  // trying. An error from exists also counts as missing.
  if (!std::filesystem::exists(file, ec)) return nullptr;
  try {
    return std::unique_ptr<Registry>(new Registry(std::move(file), wait, ReadOnly{}));
  } catch (const NoRegistry&) {
    return nullptr;
  }
}

// Both values are read before deciding. The file is ours when the id matches, new when it has no
// schema objects and no id, and another program's otherwise, which throws.
bool Registry::check_ours() {
  auto id = prepare("PRAGMA application_id");
  id.step();
  const auto app = id.integer(0);
  auto count = prepare("SELECT count(*) FROM sqlite_master");
  count.step();
  const auto objects = count.integer(0);
  if (app == kApplicationId) return true;
  // Only an empty database with no application of its own becomes ours.
  if (objects != 0 || app != 0) throw RegistryError("registry " + file_.string() + " is not a registry file");
  return false;
}

void Registry::check_pages() {
  auto check = prepare("PRAGMA quick_check");
  // quick_check returns the single row "ok" when it finds no damage. No row, or any other text, is
  // reported as damage.
  if (!check.step() || check.text(0) != "ok") throw RegistryError("registry " + file_.string() + " " + describe(SQLITE_CORRUPT));
}

Registry::~Registry() { sqlite3_close(db_); }

std::filesystem::path Registry::default_location() {
  // An empty variable counts as unset, and without HOME the path falls back to the working folder.
  if (const char* p = std::getenv("KORAL_REGISTRY"); p && *p) return p;
  std::filesystem::path state;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) {
    state = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    state = ".";
  }
  return state / "koral" / "registry.db";
}

void Registry::fail(const std::string& what, int code) {
  std::string message = "registry " + file_.string() + " " + describe(code);
  const int primary = code & 0xFF;
  // Locked and damaged files get only the plain description; other failures add the step that
  // failed and SQLite's message for the connection.
  if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED && primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT) {
    message += " (" + what + ": " + sqlite3_errmsg(db_) + ")";
  }
  throw RegistryError(message);
}

Registry::Statement Registry::prepare(const char* sql) { return Statement(*this, sql); }

void Registry::exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail("cannot run a statement", rc);
}

// Only the outermost call begins and ends the SQL transaction, and a nested body runs inside it.
// An exception from a nested body unwinds to the outermost call, which rolls everything back.
void Registry::transaction(const std::function<void()>& body) {
  if (depth_ > 0) {
    body();
    return;
  }
  // IMMEDIATE takes the write lock at once, so two writers queue on the busy
  // wait instead of one failing half-way through.
  exec("BEGIN IMMEDIATE");
  ++depth_;
  try {
    body();
  } catch (...) {
    // depth_ is lowered before the rollback so that a later call starts a fresh transaction.
    --depth_;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  --depth_;
  const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // A failed commit is rolled back so the connection is not left inside the transaction.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    fail("cannot commit", rc);
  }
}

// Runs one query per name: "Software" is looked up under the root's id, then the next name under
// Software's id, and so on. The first missing name gives nullopt.
std::optional<std::int64_t> Registry::find_key(RegRoot root, std::string_view path) {
  std::int64_t id = root_id(root);
  for (const auto part : split_path(path)) {
    auto q = prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    q.bind(1, id).bind(2, part);
    if (!q.step()) return std::nullopt;
    id = q.integer(0);
  }
  return id;
}

bool valid_key_path(std::string_view path) {
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// Called only inside transaction(), by create_key and write, so all the new keys of a path land
// together.
std::int64_t Registry::make_key(RegRoot root, std::string_view path) {
  if (!valid_key_path(path)) throw std::invalid_argument("a key name cannot hold a control character");
  std::int64_t id = root_id(root);
  for (const auto part : split_path(path)) {
    // The insert does nothing when the name already exists under the parent, so the select that
    // follows finds the id either way. An existing key keeps the case it was created with.
    auto insert = prepare("INSERT INTO keys(parent, name) VALUES(?1, ?2) ON CONFLICT DO NOTHING");
    insert.bind(1, id).bind(2, part).step();
    auto q = prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    q.bind(1, id).bind(2, part);
    q.step();
    id = q.integer(0);
  }
  return id;
}

bool Registry::key_exists(RegRoot root, std::string_view path) { return find_key(root, path).has_value(); }

void Registry::create_key(RegRoot root, std::string_view path) {
  transaction([&] { make_key(root, path); });
}

std::optional<std::string> Registry::subkey_at(RegRoot root, std::string_view path, std::size_t index) {
  const auto key = find_key(root, path);
  if (!key) return std::nullopt;
  // AUTOINCREMENT ids are never reused, so ordering by id gives creation order, and after a
  // deletion the later keys move up one index. An index past the end returns no row.
  auto q = prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  q.bind(1, *key).bind(2, static_cast<std::int64_t>(index));
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

std::optional<NamedRegValue> Registry::value_at(RegRoot root, std::string_view path, std::size_t index) {
  const auto key = find_key(root, path);
  if (!key) return std::nullopt;
  auto q = prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  q.bind(1, *key).bind(2, static_cast<std::int64_t>(index));
  if (!q.step()) return std::nullopt;
  // The integer column is narrowed back to the 32-bit type it was stored from.
  return NamedRegValue{q.text(0), RegValue{static_cast<std::uint32_t>(q.integer(1)), q.blob(2)}};
}

std::optional<RegValue> Registry::read(RegRoot root, std::string_view path, std::string_view name) {
  const auto key = find_key(root, path);
  if (!key) return std::nullopt;
  auto q = prepare("SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  q.bind(1, *key).bind(2, name);
  if (!q.step()) return std::nullopt;
  return RegValue{static_cast<std::uint32_t>(q.integer(0)), q.blob(1)};
}

void Registry::write(RegRoot root, std::string_view path, std::string_view name, const RegValue& value) {
  transaction([&] {
    const auto key = make_key(root, path);
    // When the name is already there, the row is updated in place, so its id, and with it its
    // index for value_at, stays the same.
    auto q = prepare(
        "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
        " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    q.bind(1, key).bind(2, name).bind(3, value.type).bind_blob(4, value.data).step();
  });
}

bool Registry::delete_value(RegRoot root, std::string_view path, std::string_view name) {
  bool deleted = false;
  transaction([&] {
    const auto key = find_key(root, path);
    if (!key) return;
    auto q = prepare("DELETE FROM vals WHERE key = ?1 AND name = ?2");
    q.bind(1, *key).bind(2, name).step();
    // sqlite3_changes counts the rows changed by the most recent statement, the delete, so 0 means
    // no value had that name.
    deleted = sqlite3_changes(db_) > 0;
  });
  return deleted;
}

bool Registry::delete_key(RegRoot root, std::string_view path) {
  bool deleted = false;
  transaction([&] {
    const auto key = find_key(root, path);
    // An empty path resolves to the root's own id, which is refused.
    if (!key || *key == root_id(root)) return;
    auto children = prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    children.bind(1, *key);
    if (children.step()) return;
    prepare("DELETE FROM keys WHERE id = ?1").bind(1, *key).step();
    deleted = true;
  });
  return deleted;
}

bool Registry::delete_tree(RegRoot root, std::string_view path) {
  bool deleted = false;
  transaction([&] {
    const auto key = find_key(root, path);
    if (!key || *key == root_id(root)) return;
    // The recursive query gathers the key and every descendant by following parent links, and each
    // one's values cascade away with it.
    prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
        " DELETE FROM keys WHERE id IN tree")
        .bind(1, *key)
        .step();
    deleted = true;
  });
  return deleted;
}

std::optional<RegRoot> parse_root(std::string_view name) {
  // Copied to get a NUL-terminated string for strcasecmp.
  const std::string n(name);
  if (::strcasecmp(n.c_str(), "HKEY_LOCAL_MACHINE") == 0 || ::strcasecmp(n.c_str(), "HKLM") == 0) {
    return RegRoot::LocalMachine;
  }
  if (::strcasecmp(n.c_str(), "HKEY_CURRENT_USER") == 0 || ::strcasecmp(n.c_str(), "HKCU") == 0) {
    return RegRoot::CurrentUser;
  }
  return std::nullopt;
}

std::string_view root_name(RegRoot root) {
  return root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Names for display; a type outside the five constants is shown as "unknown".
std::string_view type_name(std::uint32_t type) {
  switch (type) {
    case REG_SZ: return "sz";
    case REG_BINARY: return "binary";
    case REG_DWORD: return "dword";
    case REG_MULTI_SZ: return "multi_sz";
    case REG_RESOURCE_LIST: return "resource_list";
    default: return "unknown";
  }
}

}  // namespace platform
