// A profile (INI) file of any content, read the way the programs read their
// settings, then changed and read back.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/profile/profile_file.h"

using koral_fuzz::require;

namespace {

// One folder for the whole run, removed at exit.
struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "koral_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

bool plain(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  if (folder.path.empty()) return 0;
  koral_fuzz::Input in(data, size);
  const auto section_bytes = in.piece(40);
  const auto key_bytes = in.piece(40);
  const std::string section(in.text(section_bytes));
  const std::string key(in.text(key_bytes));
  const auto contents = in.remaining();
  const auto path = folder.path / "fuzz.INI";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));

  platform::ProfileFile ini(path);
  const std::string value = ini.read_string(section, key, "fallback");
  require(ini.read_string(section, key, "", 8).size() <= 8, "at most max_chars characters");
  (void)ini.read_int(section, key, -1);
  // A plain key set in a plain section reads back as written, whatever the
  // rest of the file holds.
  if (plain(section) && plain(key)) {
    require(ini.write_string(section, key, "v1"), "a write to a writable folder lands");
    require(ini.read_string(section, key) == "v1", "a written value reads back");
  }
  return 0;
}
