/*
 * Tests the text form of the registry. The checks cover export followed by import into another
 * file, error messages that name the line and leave the registry untouched, raw NUL bytes, control
 * characters in names and texts, and values typed as separate words.
 */
#include "platform/registry/registry_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/registry/tests/registry_fixture.h"

namespace platform {
namespace {

using RegistryTextTest = RegistryFileTest;

TEST_F(RegistryTextTest, AnExportImportedElsewhereGivesTheSameTree) {
  const std::string text =
      "[HKEY_LOCAL_MACHINE\\System\\Net]\n"
      "\"DriverDesc\"=sz:\"Card \\\"one\\\" in C:\\\\\"\n"
      "\"Keys\"=multi_sz:\"a\",\"\",\"c\"\n"
      "\"KORALIOC\"=dword:0000000a\n"
      "\"Blob\"=binary:00,ff,10\n"
      "\"Res\"=resource_list:01,02\n"
      "\"\"=sz:\"default\"\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\System\\Net\\0000]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\System\\Net\\0000\\Ndi]\n"
      "\"x\"=dword:ffffffff\n";
  {
    Registry r(file());
    // The leading comment line is skipped on import. The export on the next lines must then match
    // the rest character for character, including value order, blank lines and the lower-case
    // hexadecimal of the dword.
    ASSERT_EQ(import_text(r, "; comment\n" + text), std::nullopt);
    EXPECT_EQ(r.read(RegRoot::LocalMachine, "System\\Net", "DriverDesc"), RegValue::text("Card \"one\" in C:\\"));
    EXPECT_EQ(r.read(RegRoot::LocalMachine, "System\\Net", "Keys"), RegValue::multi_text({"a", "", "c"}));
    EXPECT_EQ(export_tree(r, RegRoot::LocalMachine, "System\\Net"), text);
  }
  Registry other(dir_ / "other.db");
  Registry r(file());
  // Exporting path "" takes the whole root, and importing it into a second file must rebuild the
  // same tree.
  ASSERT_EQ(import_text(other, *export_tree(r, RegRoot::LocalMachine, "")), std::nullopt);
  EXPECT_EQ(export_tree(other, RegRoot::LocalMachine, ""), export_tree(r, RegRoot::LocalMachine, ""));
  EXPECT_EQ(export_tree(r, RegRoot::LocalMachine, "Missing"), std::nullopt);
}

TEST_F(RegistryTextTest, AFaultyImportNamesItsLineAndWritesNothing) {
  Registry r(file());
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"\"v\"=dword:1\n", "line 1: a value before any [key] line"},
      {"[HKLM\\A]\n\"v\"=dword:123456789\n", "line 2: a dword value is up to 8 hexadecimal digits"},
      {"[HKLM\\A]\n\n\"v\"=binary:0g\n", "line 3: binary data is hexadecimal bytes joined by commas"},
      {"[HKLM\\A]\n\"v\"=sz:\"open\n", "line 2: a text value is one quoted text"},
      {"[HKLM\\A]\nv=sz:\"x\"\n", "line 2: a value line is \"name\"=type:data"},
      {"[HKLM\\A]\n\"v\"=float:1\n", "line 2: unknown value type 'float' (sz, multi_sz, dword, binary, resource_list)"},
      {"[HKEY_USERS\\A]\n", "line 1: a key begins with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER"},
      {"[HKLM\\A]\n\"v\"=sz:\"a\\x00b\"\n", "line 2: a text value cannot hold a NUL character"},
      {"[HKLM\\A]\n\"v\"=multi_sz:\"a\",\"\\x00\"\n", "line 2: a text value cannot hold a NUL character"},
      {"[HKLM\\A]\n\"v\"=sz:\"\\x4\"\n", "line 2: \\x takes two hexadecimal digits"},
      {"[HKLM\\A\tB]\n", "line 1: a key name cannot hold a control character"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(import_text(r, c.text), std::optional<std::string>(c.error)) << c.text;
    // After every refused import, key "A" from its first line must not exist, so nothing was
    // written.
    EXPECT_FALSE(r.key_exists(RegRoot::LocalMachine, "A")) << c.text;
  }
}

TEST_F(RegistryTextTest, ANulByteInsideQuotesIsRefused) {
  Registry r(file());
  using namespace std::string_literals;
  // The s suffix keeps the raw NUL byte inside the string. It is refused with its own message,
  // unlike the escaped \x00 in the previous test.
  EXPECT_EQ(import_text(r, "[HKLM\\A]\n\"v\"=sz:\"a\0b\"\n"s),
            std::optional<std::string>("line 2: a NUL character inside a quoted text (write it as \\x00)"));
  // The same refusal applies to a raw NUL inside a quoted value name.
  EXPECT_EQ(import_text(r, "[HKLM\\A]\n\"v\0w\"=dword:1\n"s),
            std::optional<std::string>("line 2: a NUL character inside a quoted text (write it as \\x00)"));
  EXPECT_FALSE(r.key_exists(RegRoot::LocalMachine, "A"));
}

// Line breaks and other control characters in texts and names: export,
// import elsewhere and export again give the same text and the same values.
TEST_F(RegistryTextTest, ControlCharactersInTextsAndNamesSurviveTheRoundTrip) {
  using namespace std::string_literals;
  // The key name ends in ']' and the value names hold line breaks, tabs and even a NUL, and one
  // name and one text look like key lines. All of it must be escaped so that import reads it back
  // as values of the one key.
  Registry r(file());
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"two\nlines", RegValue::text("first\nsecond\r\n")},
      {"tab\tand bell\a", RegValue::text("\x01\x1f\x7f end ")},
      {"nul\0in name"s, RegValue::dword(7)},
      {"list", RegValue::multi_text({"a\nb", "\"quoted\" \\", ""})},
      {"[not a key]", RegValue::text("[HKLM\\Fake]")},
  };
  for (const auto& [name, value] : values) r.write(RegRoot::LocalMachine, "Odd\\Names]", name, value);
  const auto first = export_tree(r, RegRoot::LocalMachine, "Odd");
  ASSERT_TRUE(first);
  Registry other(dir_ / "other.db");
  ASSERT_EQ(import_text(other, *first), std::nullopt) << *first;
  EXPECT_EQ(export_tree(other, RegRoot::LocalMachine, "Odd"), first);
  for (const auto& [name, value] : values)
    EXPECT_EQ(other.read(RegRoot::LocalMachine, "Odd\\Names]", name), value) << name;
  // Key names reject control characters with std::invalid_argument, both when created directly and
  // when created by a write.
  EXPECT_THROW(r.create_key(RegRoot::LocalMachine, "Odd\\two\nlines"), std::invalid_argument);
  EXPECT_THROW(r.write(RegRoot::LocalMachine, "Odd\\tab\t", "v", RegValue::dword(1)), std::invalid_argument);
}

// Typed words are parsed as data, and parse_key_name splits a key name into its root and path.
TEST(RegistryWordsTest, ValuesAsPeopleTypeThem) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(std::get<RegValue>(value_from_words("dword", Words{"0x10"})), RegValue::dword(16));
  // 4294967295 is the largest dword, and one more is refused below.
  EXPECT_EQ(std::get<RegValue>(value_from_words("dword", Words{"4294967295"})), RegValue::dword(0xFFFFFFFF));
  EXPECT_EQ(std::get<RegValue>(value_from_words("sz", Words{"a b"})), RegValue::text("a b"));
  EXPECT_EQ(std::get<RegValue>(value_from_words("multi_sz", Words{"a", "b"})), RegValue::multi_text({"a", "b"}));
  EXPECT_EQ(std::get<RegValue>(value_from_words("binary", Words{"01 02,ff"})), RegValue::binary({1, 2, 255}));
  EXPECT_EQ(std::get<std::string>(value_from_words("dword", Words{"4294967296"})), "'4294967296' is not a 32-bit number");
  // Three hexadecimal digits do not make whole bytes.
  EXPECT_EQ(std::get<std::string>(value_from_words("binary", Words{"123"})), "'123' is not hexadecimal bytes");
  EXPECT_EQ(std::get<std::string>(value_from_words("sz", Words{"a", "b"})), "a sz value takes one piece of data");
  // The short root is accepted in lower case, and the trailing separator is dropped from the path.
  const auto key = parse_key_name("hkcu\\Software\\Run\\");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->first, RegRoot::CurrentUser);
  EXPECT_EQ(key->second, "Software\\Run");
  EXPECT_FALSE(parse_key_name("Software\\Run"));
}

}  // namespace
}  // namespace platform
