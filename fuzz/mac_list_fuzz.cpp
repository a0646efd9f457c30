// A ".mac" list file as the user picks it for Import: any bytes. The list
// after an import holds at most the group's limit of well-formed entries, and
// a list that was imported, exported and imported again is the same list.

#include <fstream>

#include "airmast/pages/tab_three.h"
#include "airmast/pages/tests/page_fixture.h"
#include "fuzz/fuzz_input.h"
#include "platform/testing/scratch_dir.h"

using koral_fuzz::require;

namespace {

const std::filesystem::path& scratch_dir() {
  static const koral_testing::ScratchDir dir;
  return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  const auto group = static_cast<airmast::FilterGroup>(in.u8() % airmast::kFilterGroupCount);
  const auto bytes = in.remaining();
  const auto file = scratch_dir() / "list.mac";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  airmast::testing::Boxes boxes;
  airmast::TabThree page(boxes.context);
  if (!page.import_list(group, file)) return 0;
  const auto imported = page.entries(group);
  require(imported.size() <= airmast::kFilterGroups[group].limit, "an import holds at most the group's limit");
  if (imported.empty()) return 0;  // an empty list has nothing to export

  const auto again = scratch_dir() / "again.mac";
  require(page.export_list(group, again), "an imported list exports");
  airmast::TabThree other(boxes.context);
  require(other.import_list(group, again), "an exported list imports");
  require(other.entries(group) == imported, "export and import give the same list");
  return 0;
}
