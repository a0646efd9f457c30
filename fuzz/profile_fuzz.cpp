// A profile (INI) text of any content, read the way the programs read their
// settings, then changed and read back. The reading and editing run on the
// text in memory (the file is only read before and written after them), so
// that no run waits for a file system.

#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/profile/profile_file.h"

using koral_fuzz::require;

namespace {

bool plain(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  const auto section_bytes = in.piece(40);
  const auto key_bytes = in.piece(40);
  const std::string section(in.text(section_bytes));
  const std::string key(in.text(key_bytes));
  const auto other_bytes = in.piece(40);
  const std::string other(in.text(other_bytes));
  const std::string contents(in.text(in.remaining()));

  if (const auto value = platform::profile_value(contents, section, key)) (void)platform::profile_number(*value);
  // A plain key set in a plain section reads back as written, whatever the
  // rest of the text holds, and every other key keeps its value; a value
  // with a line break is refused.
  if (plain(section) && plain(key)) {
    const std::string v1 = "v1", broken = "a\nb";
    const auto written = platform::profile_with_changes(contents, section, {{key, &v1}});
    require(written.has_value(), "a plain value is accepted");
    require(platform::profile_value(*written, section, key) == "v1", "a written value reads back");
    require(platform::profile_with_changes(*written, section, {{key, &broken}}) == std::nullopt,
            "a value with a line break is refused");
    if (plain(other) && other != key) {
      require(platform::profile_value(*written, section, other) == platform::profile_value(contents, section, other),
              "another key keeps its value");
    }
  } else {
    (void)platform::profile_with_changes(contents, section, {{key, nullptr}});
  }
  return 0;
}
