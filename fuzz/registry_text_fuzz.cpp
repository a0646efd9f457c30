// The registry as text: an import of any text, and the round trip export,
// import, export. Whatever the registry holds, whether written by a program
// or imported, exports to a text that imports back to the same keys and
// values, so a second export is the same text.
//
// The first byte picks the way in: odd, the rest is a text to import; even,
// the rest is cut into keys and values written through the registry itself.

#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/testing/scratch_dir.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

using koral_fuzz::require;
using platform::RegRoot;

namespace {

// Two scratch stores for the whole run, emptied before each input.
struct Scratch {
  koral_testing::ScratchDir dir;
  platform::Registry first{dir.path() / "first.db"};
  platform::Registry second{dir.path() / "second.db"};
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

void empty(platform::Registry& r) {
  for (const RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    while (const auto name = r.subkey_at(root, "", 0)) r.delete_tree(root, *name);
    while (const auto value = r.value_at(root, "", 0)) r.delete_value(root, "", value->name);
  }
}

std::string export_all(platform::Registry& r) {
  std::string out;
  for (const RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    if (const auto text = platform::export_tree(r, root, "")) out += *text;
  }
  return out;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

platform::RegValue value_from(koral_fuzz::Input& in) {
  switch (in.u8() % 5) {
    case 0: return platform::RegValue::text(text_of(in.piece(300)));
    case 1: {
      std::vector<std::string> texts;
      for (int n = in.u8() % 4; n > 0; --n) texts.push_back(text_of(in.piece(64)));
      return platform::RegValue::multi_text(texts);
    }
    case 2: return platform::RegValue::dword(in.u32());
    case 3: return platform::RegValue::binary(in.piece(300));
    default: return platform::RegValue::binary(in.piece(300), platform::REG_RESOURCE_LIST);
  }
}

// Writes what the input names; a write the registry refuses is left out,
// as a program would see it refused.
void write_from(platform::Registry& r, koral_fuzz::Input& in) {
  while (!in.empty()) {
    const RegRoot root = (in.u8() & 1) ? RegRoot::CurrentUser : RegRoot::LocalMachine;
    const std::string path = text_of(in.piece(80));
    const std::string name = text_of(in.piece(40));
    const auto value = value_from(in);
    try {
      r.write(root, path, name, value);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& s = scratch();
  empty(s.first);
  empty(s.second);
  koral_fuzz::Input in(data, size);
  if (in.u8() & 1) {
    const auto text = in.remaining();
    if (platform::import_text(s.first, in.text(text))) return 0;
  } else {
    write_from(s.first, in);
  }
  const std::string exported = export_all(s.first);
  const auto error = platform::import_text(s.second, exported);
  if (error) {
    std::fprintf(stderr, "%s\n", error->c_str());
    koral_fuzz::broken("an export imports");
  }
  require(export_all(s.second) == exported, "export, import, export gives the same text");
  return 0;
}
