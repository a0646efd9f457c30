/*
 * Tests the registry store on a file of its own per test. It covers names matched without regard
 * to case but kept as created, each value type and its byte layout, enumeration order, and
 * deleting values, keys and trees. It also covers transactions that roll back, refusal of files
 * that are not registries, read-only opening and the default file location. The two helpers below
 * list a key's subkeys or value names by asking for index 0, 1, 2 and so on until the registry
 * answers with nothing.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/registry/tests/registry_fixture.h"

namespace platform {
namespace {

constexpr auto HKLM = RegRoot::LocalMachine;
constexpr auto HKCU = RegRoot::CurrentUser;

// Stops at the first index with no subkey, which is also what a missing key gives at index 0, so a
// missing key lists as empty.
std::vector<std::string> subkeys(Registry& r, RegRoot root, std::string_view path) {
  std::vector<std::string> names;
  for (std::size_t i = 0;; ++i) {
    auto name = r.subkey_at(root, path, i);
    if (!name) return names;
    names.push_back(*name);
  }
}

std::vector<std::string> value_names(Registry& r, RegRoot root, std::string_view path) {
  std::vector<std::string> names;
  for (std::size_t i = 0;; ++i) {
    auto v = r.value_at(root, path, i);
    if (!v) return names;
    names.push_back(v->name);
  }
}

using RegistryTest = RegistryFileTest;

// Only the deepest key is written, so the checks on its parents show that writing a value creates
// every key on its path.
TEST_F(RegistryTest, KeysAndValuesAreFoundWithoutRegardToCaseAndKeepTheirCreatedNames) {
  Registry r(file());
  r.write(HKLM, "System\\CurrentControlSet\\Services\\KORALNDS\\Parameters", "SSID", RegValue::text("office"));
  EXPECT_TRUE(r.key_exists(HKLM, "SYSTEM\\currentcontrolset\\services\\koralnds"));
  EXPECT_EQ(r.read(HKLM, "system\\CURRENTCONTROLSET\\services\\KoralNds\\PARAMETERS", "ssid"),
            RegValue::text("office"));
  // The query is all lower case, yet the answer is the name as first created, not as asked.
  EXPECT_EQ(subkeys(r, HKLM, "system\\currentcontrolset\\services"), std::vector<std::string>{"KORALNDS"});
  // The same key named in another case is not a second key.
  r.create_key(HKLM, "SYSTEM\\CurrentControlSet\\Services\\koralnds");
  EXPECT_EQ(subkeys(r, HKLM, "System\\CurrentControlSet\\Services").size(), 1u);
  // Extra and doubled separators name the same key.
  EXPECT_TRUE(r.key_exists(HKLM, "\\System\\\\CurrentControlSet\\"));
  // The two roots are apart.
  EXPECT_FALSE(r.key_exists(HKCU, "System"));
  // A missing key reads like a missing value: an empty result, not an exception.
  EXPECT_FALSE(r.read(HKLM, "System\\Nothing", "SSID"));
}

// Each value is written through one Registry object and read through a fresh one on the same file,
// so the values come back from the file itself. The empty name and the empty binary value are edge
// cases kept on purpose.
TEST_F(RegistryTest, EveryValueTypeComesBackAsWrittenAndSurvivesReopening) {
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"Text", RegValue::text("Corvane Quillon")},
      {"Texts", RegValue::multi_text({"one", "", "three"})},
      {"Number", RegValue::dword(0xDEADBEEF)},
      {"Bytes", RegValue::binary({0, 1, 2, 0, 255})},
      {"Resources", RegValue::binary({1, 0, 0, 0, 0x10, 0x03}, REG_RESOURCE_LIST)},
      {"", RegValue::text("the key's default value")},
      {"Empty", RegValue::binary({})},
  };
  {
    Registry r(file());
    for (const auto& [name, value] : values) r.write(HKCU, "Software\\Koral", name, value);
  }
  Registry r(file());
  for (const auto& [name, value] : values) EXPECT_EQ(r.read(HKCU, "Software\\Koral", name), value) << name;
  // A dword is stored as four little-endian bytes: 0x01020304 becomes 04 03 02 01.
  EXPECT_EQ(RegValue::dword(0x01020304).data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  // Each text of a multi-text ends in a NUL, and one more NUL closes the list: {"a","b"} is a 0 b
  // 0 0.
  EXPECT_EQ(RegValue::multi_text({"a", "b"}).data, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 0}));
  // Read back whatever the type says.
  EXPECT_EQ(RegValue::multi_text({"one", "", "three"}).as_texts(), (std::vector<std::string>{"one", "", "three"}));
  // Bytes a 0 b with no closing NUL still split into two texts; the trailing "b" is not dropped.
  EXPECT_EQ(RegValue::binary({'a', 0, 'b'}).as_texts(), (std::vector<std::string>{"a", "b"})) << "no final NUL";
  // A single text stops at the first NUL, so the 'c' after it is not part of it.
  EXPECT_EQ(RegValue::binary({'a', 'b', 0, 'c'}).as_text(), "ab");
  EXPECT_EQ(RegValue::dword(7).as_dword(), 7u);
  // Three bytes are not a dword, and the type is not forced.
  EXPECT_EQ(RegValue::binary({1, 2, 3}).as_dword(), std::nullopt);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrderAndARewriteKeepsItsPlace) {
  Registry r(file());
  // Created out of sorted order on purpose: enumeration must give this order back, not an
  // alphabetical one.
  for (const char* name : {"0002", "0000", "Zeta", "0001", "alpha"}) r.create_key(HKLM, std::string("Net\\") + name);
  EXPECT_EQ(subkeys(r, HKLM, "Net"), (std::vector<std::string>{"0002", "0000", "Zeta", "0001", "alpha"}));
  EXPECT_FALSE(r.subkey_at(HKLM, "Net", 5));
  EXPECT_FALSE(r.subkey_at(HKLM, "Missing", 0));

  for (const char* name : {"c", "a", "b"}) r.write(HKLM, "Net\\0000", name, RegValue::dword(1));
  // "A" matches the existing "a", so this replaces its value in place. The list below still shows
  // the first name "a" at index 1, and index 1 now holds the new text.
  r.write(HKLM, "Net\\0000", "A", RegValue::text("again"));
  EXPECT_EQ(value_names(r, HKLM, "Net\\0000"), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(r.value_at(HKLM, "Net\\0000", 1)->value, RegValue::text("again"));

  // A key deleted and made again goes to the end.
  ASSERT_TRUE(r.delete_key(HKLM, "Net\\0002"));
  // Recreated after deletion, the key counts as new and lists last, not in its old place.
  r.create_key(HKLM, "Net\\0002");
  EXPECT_EQ(subkeys(r, HKLM, "Net"), (std::vector<std::string>{"0000", "Zeta", "0001", "alpha", "0002"}));
}

TEST_F(RegistryTest, DeletingValuesKeysAndTrees) {
  Registry r(file());
  r.write(HKLM, "A\\B\\C", "v", RegValue::dword(1));
  r.write(HKLM, "A\\B", "w", RegValue::dword(2));
  r.write(HKLM, "A\\D", "x", RegValue::dword(3));

  // Names differ in case from how they were written, and the first delete succeeds. The repeat on
  // the next line finds nothing, and so does a key that does not exist.
  EXPECT_TRUE(r.delete_value(HKLM, "a\\b", "W"));
  EXPECT_FALSE(r.delete_value(HKLM, "A\\B", "w"));
  EXPECT_FALSE(r.delete_value(HKLM, "A\\Missing", "w"));

  // delete_key only removes a key without subkeys; removing a whole branch takes delete_tree.
  EXPECT_FALSE(r.delete_key(HKLM, "A\\B")) << "a key with subkeys stays";
  EXPECT_TRUE(r.key_exists(HKLM, "A\\B\\C"));
  EXPECT_TRUE(r.delete_key(HKLM, "A\\B\\C"));
  EXPECT_FALSE(r.delete_key(HKLM, "A\\B\\C"));

  r.write(HKLM, "A\\B\\C\\E", "v", RegValue::dword(1));
  EXPECT_TRUE(r.delete_tree(HKLM, "a"));
  EXPECT_FALSE(r.key_exists(HKLM, "A"));
  // Deleting "A" took everything under the root, so the root has no subkey left.
  EXPECT_FALSE(r.subkey_at(HKLM, "", 0));
  EXPECT_FALSE(r.delete_tree(HKLM, "A"));
  // A root is never deleted.
  r.write(HKLM, "", "top", RegValue::dword(1));
  // Both the empty path and a lone separator name the root itself, and both refusals leave its
  // value "top" in place.
  EXPECT_FALSE(r.delete_tree(HKLM, ""));
  EXPECT_FALSE(r.delete_key(HKLM, "\\"));
  EXPECT_TRUE(r.read(HKLM, "", "top"));
  // Values of deleted keys are gone with them: a new key of that name is empty.
  r.create_key(HKLM, "A");
  // Had the old values outlived their key, the recreated "A" would list them here.
  EXPECT_FALSE(r.value_at(HKLM, "A", 0));
}

TEST_F(RegistryTest, ATransactionThatThrowsLeavesNothingBehind) {
  Registry r(file());
  r.write(HKLM, "K", "v", RegValue::dword(1));
  // The inner transaction completes, but the outer one throws afterwards. The inner one's delete
  // must be undone along with everything else, so nesting does not commit on its own.
  EXPECT_THROW(r.transaction([&] {
    r.write(HKLM, "K", "v", RegValue::dword(2));
    r.write(HKLM, "K\\New", "w", RegValue::dword(3));
    r.transaction([&] { r.delete_value(HKLM, "K", "v"); });
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(r.read(HKLM, "K", "v"), RegValue::dword(1));
  EXPECT_FALSE(r.key_exists(HKLM, "K\\New"));
}

TEST_F(RegistryTest, AStoreThatCannotBeUsedSaysWhyAndIsNeverReadAsEmpty) {
  // Returns the error text when opening throws RegistryError, or "opened" when it does not, so a
  // wrong acceptance shows up as a mismatched message.
  auto message_of = [](const std::filesystem::path& f, std::chrono::milliseconds wait = Registry::kDefaultWait) {
    try {
      Registry r(f, wait);
    } catch (const RegistryError& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  };
  const auto garbage = dir_ / "garbage.db";
  // 8192 bytes that are no database at all.
  std::ofstream(garbage) << std::string(8192, 'x');
  EXPECT_EQ(message_of(garbage), "registry " + garbage.string() + " is damaged or not a registry file");

  // Another program's database is not taken over.
  const auto foreign = dir_ / "foreign.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  // A valid SQLite file with a table of its own must be refused rather than used or emptied.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(message_of(foreign), "registry " + foreign.string() + " is not a registry file");

  // A folder where the file should be.
  std::filesystem::create_directories(dir_ / "folder.db");
  EXPECT_NE(message_of(dir_ / "folder.db").find("cannot be opened"), std::string::npos);

  // A registry whose first pages were overwritten.
  { Registry r(file()); r.write(HKLM, "K", "v", RegValue::dword(1)); }
  // SQLite keeps its write-ahead log and shared-memory files beside the database. Removing them
  // makes the next open see only the main file, whose first 100 bytes are overwritten below.
  std::filesystem::remove(file().string() + "-wal");
  std::filesystem::remove(file().string() + "-shm");
  {
    std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f << std::string(100, '\x5A');
  }
  EXPECT_NE(message_of(file()).find("is damaged or not a registry file"), std::string::npos);

  // Held by another process in exclusive mode past the wait.
  const auto held = dir_ / "held.db";
  { Registry r(held); }
  ASSERT_EQ(sqlite3_open(held.c_str(), &db), SQLITE_OK);
  // Holds an exclusive lock on the file from this test process for longer than the 20 ms the
  // Registry is given to wait.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(message_of(held, std::chrono::milliseconds(20)), "registry " + held.string() + " is locked by another process");
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST_F(RegistryTest, ARefusedDatabaseIsLeftByteForByteAsItWas) {
  auto bytes_of = [](const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Two foreign databases: one with a table, one with no table but a non-zero application_id. Each
  // must be refused without a single byte changed, so refusal happens before anything is written.
  for (const char* sql : {"CREATE TABLE t(x); INSERT INTO t VALUES(1)", "PRAGMA application_id=42"}) {
    const auto foreign = dir_ / "foreign.db";
    std::filesystem::remove(foreign);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = bytes_of(foreign);
    ASSERT_FALSE(before.empty()) << sql;
    EXPECT_THROW(Registry r(foreign), RegistryError) << sql;
    EXPECT_EQ(bytes_of(foreign), before) << sql;
  }
}

// Opening for reading must not create a file, a folder or a schema.
TEST_F(RegistryTest, OpeningForReadingCreatesNothingAndChangesNothing) {
  // No file, and no folder for it: there is no registry, and none is made.
  const auto missing = dir_ / "no" / "such" / "registry.db";
  EXPECT_EQ(Registry::open_for_reading(missing), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));

  // An empty file holds no registry either, and stays empty.
  const auto empty = dir_ / "empty.db";
  std::ofstream{empty};
  // An empty file gives nullptr, the same as no file, and it is not initialised as a registry.
  EXPECT_EQ(Registry::open_for_reading(empty), nullptr);
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  {
    Registry r(file());
    r.write(HKLM, "Software\\Koral", "Count", RegValue::dword(16));
  }
  auto reader = Registry::open_for_reading(file());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->read(HKLM, "software\\koral", "count"), RegValue::dword(16));
  EXPECT_EQ(subkeys(*reader, HKLM, "Software"), std::vector<std::string>{"Koral"});
  // The reader can read but any write throws.
  EXPECT_THROW(reader->write(HKLM, "Software\\Koral", "Other", RegValue::dword(1)), RegistryError);

  // Another program's database is still refused, not taken as empty.
  const auto foreign = dir_ / "foreign.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Here opening throws instead of returning nullptr, so a foreign database is never mistaken for
  // an absent registry.
  EXPECT_THROW(Registry::open_for_reading(foreign), RegistryError);
}

// The order is KORAL_REGISTRY used as given, then XDG_STATE_HOME with koral/registry.db appended,
// then HOME with .local/state/koral/registry.db appended. Each variable is removed in turn to
// reach the next rule.
TEST(RegistryLocationTest, TheVariableWinsThenTheStateFolderThenHome) {
  ::setenv("KORAL_REGISTRY", "/tmp/x/reg.db", 1);
  ::setenv("XDG_STATE_HOME", "/tmp/state", 1);
  EXPECT_EQ(Registry::default_location(), "/tmp/x/reg.db");
  ::unsetenv("KORAL_REGISTRY");
  EXPECT_EQ(Registry::default_location(), "/tmp/state/koral/registry.db");
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(Registry::default_location(), "/home/someone/.local/state/koral/registry.db");
}

}  // namespace
}  // namespace platform
