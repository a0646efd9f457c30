/*
 * Exercises ProfileFile on real files in a scratch folder, and the text functions on strings in
 * memory. The fixture writes and reads raw bytes, so tests can compare whole file texts, line ends
 * included, after each write. The tests cover lookups ignoring case, defaults, truncation, edits
 * that keep other lines, several changes in one write, refused values, and failed writes that
 * leave no temporary files.
 */
#include "platform/profile/profile_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/scratch_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
 protected:
  fs::path file(const char* name = "test.INI") const { return dir_ / name; }
  void put(const std::string& text, const char* name = "test.INI") {
    // Binary mode writes "\r\n" and a missing final line end exactly as given.
    std::ofstream(file(name), std::ios::binary) << text;
  }
  std::string get(const char* name = "test.INI") const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  koral_testing::ScratchDir scratch_;
  // scratch_ is declared first, so it is built before dir_ reads its path.
  fs::path dir_ = scratch_.path();
};

TEST_F(ProfileFileTest, ReadsValuesIgnoringCaseBlanksAndQuotes) {
  // IPCNT=9 sits only in [other], so lookups in COMMUNICATION must not reach it.
  put("; settings\n[Communication]\n  ipCnt = 3 \nIP1=\"10.0.0.1\"\nName=  two words  \n[other]\nIPCNT=9\n");
  ProfileFile ini(file());
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"COMMUNICATION", "IPCNT", "3"},     {"communication", "ip1", "10.0.0.1"},
      {"COMMUNICATION", "NAME", "two words"}, {"OTHER", "ipcnt", "9"},
      {"COMMUNICATION", "IP2", "dflt"},   {"MISSING", "IPCNT", "dflt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.read_string(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileFileTest, MissingFileGivesDefaults) {
  ProfileFile ini(file("absent.INI"));
  EXPECT_EQ(ini.read_string("A", "B", "x"), "x");
  EXPECT_EQ(ini.read_int("A", "B", 7), 7);
}

TEST_F(ProfileFileTest, ReadsIntegersFromTheLeadingDigits) {
  // "empty=" exists, so it reads as 0 rather than the fallback.
  put("[S]\nplain=42\nsigned=-5\ntrailing=12abc\ntext=abc\nempty=\n");
  ProfileFile ini(file());
  EXPECT_EQ(ini.read_int("S", "plain", 1), 42);
  EXPECT_EQ(ini.read_int("S", "signed", 1), -5);
  EXPECT_EQ(ini.read_int("S", "trailing", 1), 12);
  EXPECT_EQ(ini.read_int("S", "text", 1), 0);
  EXPECT_EQ(ini.read_int("S", "empty", 1), 0);
  EXPECT_EQ(ini.read_int("S", "absent", 1), 1);
}

TEST_F(ProfileFileTest, TruncatesToTheCallersBuffer) {
  put("[COMMUNICATION]\nQTV=192.168.100.200.extra\n");
  // 19 characters, as a buffer of 20 bytes would hold.
  EXPECT_EQ(ProfileFile(file()).read_string("COMMUNICATION", "QTV", "", 19), "192.168.100.200.ext");
}

TEST_F(ProfileFileTest, WriteChangesOneValueAndKeepsTheRest) {
  // The rewritten line takes the caller's key spelling and loses its inline comment.
  put("; keep me\n[A]\nx=1\n\n[b]\nY=2 ; inline\nZ=3\n\n[c]\nw=4\n");
  ProfileFile ini(file());
  ASSERT_TRUE(ini.write_string("B", "y", "20"));
  EXPECT_EQ(get(), "; keep me\n[A]\nx=1\n\n[b]\ny=20\nZ=3\n\n[c]\nw=4\n");
}

TEST_F(ProfileFileTest, NewKeyGoesToTheEndOfItsSectionNewSectionToTheEnd) {
  put("[A]\nx=1\n\n[B]\ny=2\n");
  ProfileFile ini(file());
  ASSERT_TRUE(ini.write_string("a", "new", "v"));
  ASSERT_TRUE(ini.write_string("C", "k", "w"));
  // new=v goes before the blank line of [A]; [C] follows y=2 directly.
  EXPECT_EQ(get(), "[A]\nx=1\nnew=v\n\n[B]\ny=2\n[C]\nk=w\n");
  EXPECT_EQ(ini.read_string("C", "K"), "w");
}

TEST_F(ProfileFileTest, CreatesFileAndFoldersOnFirstWrite) {
  // Two folder levels are missing and are created by the write.
  ProfileFile ini(dir_ / "deeper" / "still" / "new.INI");
  ASSERT_TRUE(ini.write_string("PASSWD", "TYPE", "6"));
  EXPECT_EQ(ini.read_string("passwd", "type"), "6");
  EXPECT_EQ(ini.read_int("PASSWD", "TYPE", 0), 6);
}

TEST_F(ProfileFileTest, KeepsWindowsLineEndsAndAMissingFinalLineEnd) {
  put("[A]\r\nx=1\r\n");
  ASSERT_TRUE(ProfileFile(file()).write_string("A", "y", "2"));
  // The added line also ends in CRLF.
  EXPECT_EQ(get(), "[A]\r\nx=1\r\ny=2\r\n");

  put("[A]\nx=1", "b.INI");
  ASSERT_TRUE(ProfileFile(file("b.INI")).write_string("A", "x", "5"));
  EXPECT_EQ(get("b.INI"), "[A]\nx=5");
}

TEST_F(ProfileFileTest, SeveralKeysGoInOneWriteOrNotAtAll) {
  put("[A]\nx=1\n");
  ProfileFile ini(file());
  // "X" sets x to 2, "y" is appended, then "x" sets the same line to 4.
  ASSERT_TRUE(ini.write_strings("a", {{"X", "2"}, {"y", "3"}, {"x", "4"}}));
  EXPECT_EQ(get(), "[A]\nx=4\ny=3\n");
  // The line break in the second value refuses the whole write, including z.
  EXPECT_FALSE(ini.write_strings("A", {{"z", "5"}, {"w", "bad\nvalue"}}));
  EXPECT_EQ(get(), "[A]\nx=4\ny=3\n");
}

TEST_F(ProfileFileTest, RemovesKeys) {
  put("[A]\nx=1\ny=2\n");
  ProfileFile ini(file());
  ASSERT_TRUE(ini.remove_key("a", "X"));
  // An absent key counts as removed, and the file is not rewritten.
  ASSERT_TRUE(ini.remove_key("A", "absent"));
  EXPECT_EQ(get(), "[A]\ny=2\n");
}

TEST_F(ProfileFileTest, RefusesValuesThatWouldBreakTheFileAndLeavesItAlone) {
  put("[A]\nx=1\n");
  ProfileFile ini(file());
  EXPECT_FALSE(ini.write_string("A", "x", "1\n[B]\ny=2"));
  EXPECT_EQ(get(), "[A]\nx=1\n");
}

TEST_F(ProfileFileTest, FailedWriteReportsFalseAndLeavesNoTemporaryFiles) {
  // A regular file where a folder must be makes creating the temporary file fail.
  put("not a folder", "blocker");
  ProfileFile ini(file("blocker") / "x.INI");
  EXPECT_FALSE(ini.write_string("A", "x", "1"));

  ProfileFile good(file());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(good.write_string("A", "n", std::to_string(i)));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The five writes each went through a temporary file, and none remains.
  EXPECT_EQ(entries, 2u);  // blocker and test.INI, no leftovers
}

TEST_F(ProfileFileTest, AtomicWriteReplacesWholeFile) {
  put("old contents that are longer than the new ones");
  // The shorter text replaces the file whole, with no old bytes left at the end.
  ASSERT_TRUE(write_file_atomically(file(), "new"));
  EXPECT_EQ(get(), "new");
}

// The same reading and editing on a text held in memory, with no file: a
// set, an addition and a removal in one pass keep every other line, the
// Windows line ends and the missing final line end.
TEST(ProfileText, EditsATextInMemoryAsTheFileIsEdited) {
  // Single quotes, blanks around '=', CRLF line ends and no final line end.
  const std::string text = "; kept\r\n[Net]\r\nIP1 = '10.0.0.1'\r\nOLD=1\r\n\r\n[Other]\r\nIP1=9";
  EXPECT_EQ(profile_value(text, "net", "ip1"), "10.0.0.1");
  EXPECT_EQ(profile_value(text, "Net", "missing"), std::nullopt);
  EXPECT_EQ(profile_number(*profile_value(text, "other", "IP1")), 9);

  const std::string two = "2", broken = "a\nb";
  // IPCNT is inserted after the rewritten ip1=2 line, since OLD is gone by then and the blank line
  // stays last in the section.
  const auto changed = profile_with_changes(text, "NET", {{"ip1", &two}, {"OLD", nullptr}, {"IPCNT", &two}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, "; kept\r\n[Net]\r\nip1=2\r\nIPCNT=2\r\n\r\n[Other]\r\nIP1=9");
  EXPECT_EQ(profile_with_changes(text, "Net", {{"OLD", &two}, {"Bad", &broken}}), std::nullopt)
      << "a line break in any value refuses the whole change";
}

}  // namespace
}  // namespace platform
