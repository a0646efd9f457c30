#include "platform/registry/registry_text.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(import_text(r, "; comment\n" + text), std::nullopt);
    EXPECT_EQ(r.read(RegRoot::LocalMachine, "System\\Net", "DriverDesc"), RegValue::text("Card \"one\" in C:\\"));
    EXPECT_EQ(r.read(RegRoot::LocalMachine, "System\\Net", "Keys"), RegValue::multi_text({"a", "", "c"}));
    EXPECT_EQ(export_tree(r, RegRoot::LocalMachine, "System\\Net"), text);
  }
  Registry other(dir_ / "other.db");
  Registry r(file());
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(import_text(r, c.text), std::optional<std::string>(c.error)) << c.text;
    EXPECT_FALSE(r.key_exists(RegRoot::LocalMachine, "A")) << c.text;
  }
}

TEST(RegistryWordsTest, ValuesAsPeopleTypeThem) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(std::get<RegValue>(value_from_words("dword", Words{"0x10"})), RegValue::dword(16));
  EXPECT_EQ(std::get<RegValue>(value_from_words("dword", Words{"4294967295"})), RegValue::dword(0xFFFFFFFF));
  EXPECT_EQ(std::get<RegValue>(value_from_words("sz", Words{"a b"})), RegValue::text("a b"));
  EXPECT_EQ(std::get<RegValue>(value_from_words("multi_sz", Words{"a", "b"})), RegValue::multi_text({"a", "b"}));
  EXPECT_EQ(std::get<RegValue>(value_from_words("binary", Words{"01 02,ff"})), RegValue::binary({1, 2, 255}));
  EXPECT_EQ(std::get<std::string>(value_from_words("dword", Words{"4294967296"})), "'4294967296' is not a 32-bit number");
  EXPECT_EQ(std::get<std::string>(value_from_words("binary", Words{"123"})), "'123' is not hexadecimal bytes");
  EXPECT_EQ(std::get<std::string>(value_from_words("sz", Words{"a", "b"})), "a sz value takes one piece of data");
  const auto key = parse_key_name("hkcu\\Software\\Run\\");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->first, RegRoot::CurrentUser);
  EXPECT_EQ(key->second, "Software\\Run");
  EXPECT_FALSE(parse_key_name("Software\\Run"));
}

}  // namespace
}  // namespace platform
