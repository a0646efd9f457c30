/*
 * Checks the version words against the rules their callers read them by. It also checks that
 * KORAL_WINDOWS picks the family without regard to case, that the family is 2000/XP when the
 * variable is unset, and that windows_family() throws on a name it does not know.
 */
#include "platform/system/windows_family.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace platform {
namespace {

// What the callers decide from the version word: the high bit means 95/98/ME,
// otherwise the low byte is the major version (4 NT 4.0, 5 2000/XP).
TEST(WindowsFamilyTest, EachFamilyGivesTheVersionWordItsCallersDecideOn) {
  const auto w9x = version_word(WindowsFamily::Win9x);
  const auto nt4 = version_word(WindowsFamily::Nt4);
  const auto xp = version_word(WindowsFamily::Win2000Xp);
  EXPECT_NE(w9x & 0x80000000u, 0u);
  EXPECT_EQ(nt4 & 0x80000000u, 0u);
  EXPECT_EQ(nt4 & 0xFF, 4u);
  EXPECT_EQ(xp & 0x80000000u, 0u);
  EXPECT_EQ(xp & 0xFF, 5u);
}

TEST(WindowsFamilyTest, TheSettingChoosesTheFamilyAndDefaultsTo2000Xp) {
  ::unsetenv("KORAL_WINDOWS");
  EXPECT_EQ(windows_family(), WindowsFamily::Win2000Xp);
  // GetVersion calls windows_family(), which reads the variable on each call, so it follows every
  // setenv below.
  EXPECT_EQ(GetVersion(), version_word(WindowsFamily::Win2000Xp));
  const struct {
    const char* text;
    WindowsFamily family;
  } cases[] = {{"95", WindowsFamily::Win9x}, {"me", WindowsFamily::Win9x}, {"9X", WindowsFamily::Win9x},
               {"nt4", WindowsFamily::Nt4},  {"XP", WindowsFamily::Win2000Xp}, {"2000", WindowsFamily::Win2000Xp}};
  for (const auto& c : cases) {
    ::setenv("KORAL_WINDOWS", c.text, 1);
    EXPECT_EQ(windows_family(), c.family) << c.text;
    EXPECT_EQ(GetVersion(), version_word(c.family)) << c.text;
  }
  ::setenv("KORAL_WINDOWS", "vista", 1);
  // An unknown name throws instead of falling back to the default; the variable is cleared
  // afterwards so later tests in the process see 2000/XP.
  EXPECT_THROW(windows_family(), std::invalid_argument);
  ::unsetenv("KORAL_WINDOWS");
}

}  // namespace
}  // namespace platform
