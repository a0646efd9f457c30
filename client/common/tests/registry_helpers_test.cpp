/*
 * Tests RegistryHelpers on a registry kept in a file. The areas are how numbers are stored for
 * each Windows family, type checks on reads, the length limits of texts and binary data, and the
 * recursive delete and copy of key trees. Each test writes raw values through the Registry and
 * reads them back through the helpers, or the reverse, so that the stored type and bytes are
 * pinned down.
 */
#include "client/common/registry_helpers.h"

#include <gtest/gtest.h>

#include "platform/registry/tests/registry_fixture.h"

namespace client {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::WindowsFamily;
constexpr auto HKLM = RegRoot::LocalMachine;
constexpr const char* kKey = "Software\\Corvane\\Profiles";

class RegistryHelpersTest : public platform::RegistryFileTest {
 protected:
  void SetUp() override {
    RegistryFileTest::SetUp();
    registry_.emplace(file());
  }
  // Makes a fresh helpers object over the same registry for the given family; the default is
  // 2000/XP.
  RegistryHelpers helpers(WindowsFamily family = WindowsFamily::Win2000Xp) { return {*registry_, family}; }
  std::optional<RegValue> raw(std::string_view name, std::string_view key = kKey) {
    return registry_->read(HKLM, key, name);
  }
  std::optional<platform::Registry> registry_;
};

// On NT 4.0 a number is a DWORD, so -1 is stored as 0xFFFFFFFF and still reads back as -1.
// Elsewhere it is text: decimal with a sign, or uppercase hex with no prefix, such as "3AF".
TEST_F(RegistryHelpersTest, NumbersAreDwordsOnNt4AndTextElsewhere) {
  const struct {
    WindowsFamily family;
    bool hex;
    long value;
    RegValue stored;
  } cases[] = {
      {WindowsFamily::Nt4, false, 300, RegValue::dword(300)},
      {WindowsFamily::Nt4, true, 0x300, RegValue::dword(0x300)},
      {WindowsFamily::Nt4, false, -1, RegValue::dword(0xFFFFFFFF)},
      {WindowsFamily::Win2000Xp, false, 300, RegValue::text("300")},
      {WindowsFamily::Win2000Xp, true, 0x3AF, RegValue::text("3AF")},
      {WindowsFamily::Win9x, false, -12, RegValue::text("-12")},
      {WindowsFamily::Win9x, true, 0xABCDEF, RegValue::text("ABCDEF")},
  };
  // Each case overwrites the same value "N", so every check reads only what that case wrote.
  for (const auto& c : cases) {
    auto h = helpers(c.family);
    ASSERT_TRUE(c.hex ? h.write_hex_number(HKLM, kKey, "N", c.value) : h.write_number(HKLM, kKey, "N", c.value));
    EXPECT_EQ(raw("N"), c.stored) << c.value;
    long back = 0;
    ASSERT_TRUE(c.hex ? h.read_hex_number(HKLM, kKey, "N", back) : h.read_number(HKLM, kKey, "N", back));
    EXPECT_EQ(back, c.value);
  }
  // The text readers parse in their own base; a text without digits is no number.
  auto h = helpers();
  registry_->write(HKLM, kKey, "T", RegValue::text("10"));
  long v = 0;
  ASSERT_TRUE(h.read_hex_number(HKLM, kKey, "T", v));
  // "10" read in base 16 gives 16.
  EXPECT_EQ(v, 16);
  registry_->write(HKLM, kKey, "T", RegValue::text("abc"));
  // "abc" has no decimal digit, so the decimal reader fails.
  EXPECT_FALSE(h.read_number(HKLM, kKey, "T", v));
}

TEST_F(RegistryHelpersTest, AValueOfAnotherTypeFailsTheRead) {
  registry_->write(HKLM, kKey, "Text", RegValue::text("1"));
  registry_->write(HKLM, kKey, "Dword", RegValue::dword(1));
  registry_->write(HKLM, kKey, "Multi", RegValue::multi_text({"1"}));
  registry_->write(HKLM, kKey, "Binary", RegValue::binary({1}));
  // A value typed REG_DWORD but only two bytes long; read_dword has to refuse it as well.
  registry_->write(HKLM, kKey, "Short", RegValue::binary({1, 0}, platform::REG_DWORD));
  auto xp = helpers();
  auto nt4 = helpers(WindowsFamily::Nt4);
  std::string text;
  std::vector<std::string> texts;
  std::uint32_t dword = 0;
  std::vector<std::uint8_t> bytes;
  long number = 0;
  for (const char* name : {"Dword", "Multi", "Binary"}) EXPECT_FALSE(xp.read_text(HKLM, kKey, name, text)) << name;
  for (const char* name : {"Text", "Multi", "Binary", "Short"}) EXPECT_FALSE(xp.read_dword(HKLM, kKey, name, dword)) << name;
  for (const char* name : {"Text", "Dword", "Binary"}) EXPECT_FALSE(xp.read_multi_text(HKLM, kKey, name, texts)) << name;
  for (const char* name : {"Text", "Dword", "Multi"}) EXPECT_FALSE(xp.read_binary(HKLM, kKey, name, bytes)) << name;
  // read_number accepts only the type its family stores numbers in.
  EXPECT_FALSE(xp.read_number(HKLM, kKey, "Dword", number)) << "a DWORD where 2000/XP keeps text";
  EXPECT_FALSE(nt4.read_number(HKLM, kKey, "Text", number)) << "text where NT 4.0 keeps a DWORD";
  EXPECT_FALSE(xp.read_text(HKLM, kKey, "Missing", text));
  EXPECT_FALSE(xp.read_text(HKLM, "Software\\Missing", "Text", text));
  EXPECT_TRUE(xp.read_text(HKLM, kKey, "Text", text));
}

TEST_F(RegistryHelpersTest, TextsBinaryAndTheirLimits) {
  auto h = helpers();
  // An empty key path puts the value directly on the root key.
  ASSERT_TRUE(h.write_text(HKLM, "", "AtTheRoot", "top"));
  EXPECT_EQ(raw("AtTheRoot", ""), RegValue::text("top"));

  ASSERT_TRUE(h.write_text(HKLM, kKey, "Long", std::string(300, 'x')));
  std::string text;
  ASSERT_TRUE(h.read_text(HKLM, kKey, "Long", text));
  // 300 characters written, 259 read back: read_text returns at most 259 characters.
  EXPECT_EQ(text, std::string(259, 'x'));

  ASSERT_TRUE(h.write_multi_text(HKLM, kKey, "Multi", {"first", "second"}));
  // "first" plus NUL is 6 bytes, "second" plus NUL is 7, and the final NUL makes 14.
  EXPECT_EQ(raw("Multi")->data.size(), 14u) << "all texts plus the final NUL";
  std::vector<std::string> texts;
  ASSERT_TRUE(h.read_multi_text(HKLM, kKey, "Multi", texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));

  ASSERT_TRUE(h.write_dword(HKLM, kKey, "D", 0x12345678));
  std::uint32_t d = 0;
  ASSERT_TRUE(h.read_dword(HKLM, kKey, "D", d));
  EXPECT_EQ(d, 0x12345678u);

  const std::vector<std::uint8_t> full(2048, 7);
  EXPECT_TRUE(h.write_binary(HKLM, kKey, "B", full));
  // The binary limit is 2048 bytes: one byte more is refused, and so is an empty value.
  EXPECT_FALSE(h.write_binary(HKLM, kKey, "B", std::vector<std::uint8_t>(2049, 1)));
  EXPECT_FALSE(h.write_binary(HKLM, kKey, "B", {}));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(h.read_binary(HKLM, kKey, "B", bytes));
  EXPECT_EQ(bytes, full) << "refused writes left the value alone";
  // The last argument caps the length read; 2048 stored bytes do not fit into 16.
  EXPECT_FALSE(h.read_binary(HKLM, kKey, "B", bytes, 16)) << "longer than the caller's buffer";
}

TEST_F(RegistryHelpersTest, DeleteTreeTakesEveryChildAndRefusesTheRoot) {
  auto h = helpers();
  registry_->write(HKLM, "Corvane\\A\\B\\C", "v", RegValue::dword(1));
  registry_->write(HKLM, "Corvane\\A\\D", "v", RegValue::dword(1));
  registry_->write(HKLM, "Corvane", "keep", RegValue::dword(1));
  // The empty path, which is the root itself, is refused with ERROR_BADKEY and nothing is deleted.
  EXPECT_FALSE(h.delete_tree(HKLM, ""));
  EXPECT_EQ(h.last_error(), ERROR_BADKEY);
  EXPECT_TRUE(registry_->key_exists(HKLM, "Corvane\\A\\B\\C"));
  // A lowercase path still matches, so key lookups ignore case; values on the parent key stay.
  ASSERT_TRUE(h.delete_tree(HKLM, "corvane\\a"));
  EXPECT_FALSE(registry_->key_exists(HKLM, "Corvane\\A"));
  EXPECT_TRUE(registry_->read(HKLM, "Corvane", "keep"));
  // Once the key is gone, a second delete fails.
  EXPECT_FALSE(h.delete_tree(HKLM, "Corvane\\A"));
}

TEST_F(RegistryHelpersTest, CopyTreeReplacesTheDestinationWithTheSourceAndItsTypes) {
  auto h = helpers();
  registry_->write(HKLM, "Src", "text", RegValue::text("t"));
  registry_->write(HKLM, "Src\\Sub", "dword", RegValue::dword(5));
  registry_->write(HKLM, "Src\\Sub\\Deeper", "multi", RegValue::multi_text({"a", "b"}));
  registry_->write(HKLM, "Src\\Empty", "bin", RegValue::binary({}));
  registry_->write(HKLM, "Dst\\Old", "stale", RegValue::dword(9));
  registry_->write(HKLM, "Dst", "text", RegValue::dword(9));

  // Copies across roots, into CurrentUser.
  ASSERT_TRUE(h.copy_tree(HKLM, "Src", RegRoot::CurrentUser, "Software\\Dst"));
  ASSERT_TRUE(h.copy_tree(HKLM, "Src", HKLM, "Dst"));
  // The old subkey is removed, and the DWORD named "text" is replaced by the source's text value.
  EXPECT_FALSE(registry_->key_exists(HKLM, "Dst\\Old")) << "the destination was deleted first";
  for (const auto root : {HKLM, RegRoot::CurrentUser}) {
    const std::string dst = root == HKLM ? "Dst" : "Software\\Dst";
    EXPECT_EQ(registry_->read(root, dst, "text"), RegValue::text("t"));
    EXPECT_EQ(registry_->read(root, dst + "\\Sub", "dword"), RegValue::dword(5));
    EXPECT_EQ(registry_->read(root, dst + "\\Sub\\Deeper", "multi"), RegValue::multi_text({"a", "b"}));
    // A key whose only value is an empty binary is copied too.
    EXPECT_EQ(registry_->read(root, dst + "\\Empty", "bin"), RegValue::binary({}));
    EXPECT_EQ(registry_->subkey_at(root, dst, 0), "Sub");
    // Subkeys keep the order in which they were written in the source.
    EXPECT_EQ(registry_->subkey_at(root, dst, 1), "Empty");
  }
  // A missing source fails before the destination is touched.
  EXPECT_FALSE(h.copy_tree(HKLM, "Missing", HKLM, "Dst"));
  EXPECT_TRUE(registry_->key_exists(HKLM, "Dst\\Sub")) << "a failed copy leaves the destination";
  // A destination inside the source is refused, even written in another case, and nothing is
  // created.
  EXPECT_FALSE(h.copy_tree(HKLM, "Src", HKLM, "src\\Sub\\Copy")) << "into itself";
  EXPECT_FALSE(registry_->key_exists(HKLM, "Src\\Sub\\Copy"));
}

}  // namespace
}  // namespace client
