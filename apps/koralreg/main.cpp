// koralreg: the package's registry for people and scripts: list, read,
// write, delete, export and import keys and values.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

namespace {

constexpr int kMissing = 1;
constexpr int kUsage = 2;
constexpr int kUnusable = 3;

const char* const kUsageText =
    "usage: koralreg [--file FILE] COMMAND ...\n"
    "  list KEY                      the subkeys and values of KEY\n"
    "  read KEY NAME                 one value's data (\"\" names the default value)\n"
    "  write KEY NAME TYPE DATA...   TYPE sz, multi_sz (one DATA per text), dword\n"
    "                                (decimal or 0x hexadecimal), binary or\n"
    "                                resource_list (hexadecimal bytes)\n"
    "  delete KEY [NAME]             a value, or the key with everything below it\n"
    "  export [KEY]                  the key and everything below it as text\n"
    "                                (default: HKEY_LOCAL_MACHINE)\n"
    "  import FILE                   keys and values from an export ('-': standard input)\n"
    "KEY begins with HKEY_LOCAL_MACHINE (HKLM) or HKEY_CURRENT_USER (HKCU), e.g.\n"
    "HKLM\\System\\CurrentControlSet. The registry is --file, else $KORAL_REGISTRY,\n"
    "else $XDG_STATE_HOME/koral/registry.db (~/.local/state/koral/registry.db).\n"
    "Exit status: 0 done, 1 no such key or value, 2 usage, 3 registry unusable.\n";

int usage_error(const std::string& message) {
  std::cerr << "koralreg: " << message << "\nTry 'koralreg --help'.\n";
  return kUsage;
}

std::string hex_line(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The data alone, the way a script wants it.
void print_data(const platform::RegValue& v) {
  switch (v.type) {
    case platform::REG_SZ:
      std::cout << v.as_text() << "\n";
      return;
    case platform::REG_MULTI_SZ:
      for (const auto& text : v.as_texts()) std::cout << text << "\n";
      return;
    case platform::REG_DWORD:
      if (const auto n = v.as_dword()) {
        std::cout << *n << "\n";
        return;
      }
      [[fallthrough]];
    default:
      std::cout << hex_line(v.data) << "\n";
  }
}

// `registry` is null where there is none: every key is missing.
int run(platform::Registry* registry, const std::vector<std::string>& args) {
  const std::string& command = args[0];
  auto key_of = [&](std::size_t i) { return platform::parse_key_name(args[i]); };
  if (command == "list" || command == "read" || command == "write" || command == "delete") {
    if (args.size() < 2) return usage_error(command + " needs a KEY");
  }
  if (command == "list") {
    if (args.size() != 2) return usage_error("list takes one KEY");
    const auto key = key_of(1);
    if (!key) return usage_error("'" + args[1] + "' does not begin with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
    if (!registry || !registry->key_exists(key->first, key->second)) {
      std::cerr << "koralreg: no key " << args[1] << "\n";
      return kMissing;
    }
    for (std::size_t i = 0;; ++i) {
      const auto sub = registry->subkey_at(key->first, key->second, i);
      if (!sub) break;
      std::cout << "[" << *sub << "]\n";
    }
    for (std::size_t i = 0;; ++i) {
      const auto v = registry->value_at(key->first, key->second, i);
      if (!v) break;
      std::cout << "\"" << v->name << "\"=" << platform::format_value(v->value) << "\n";
    }
    return 0;
  }
  if (command == "read") {
    if (args.size() != 3) return usage_error("read takes a KEY and a value NAME");
    const auto key = key_of(1);
    if (!key) return usage_error("'" + args[1] + "' does not begin with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
    const auto v = registry ? registry->read(key->first, key->second, args[2]) : std::nullopt;
    if (!v) {
      std::cerr << "koralreg: no value \"" << args[2] << "\" in " << args[1] << "\n";
      return kMissing;
    }
    print_data(*v);
    return 0;
  }
  if (command == "write") {
    if (args.size() < 4) return usage_error("write takes a KEY, a value NAME, a TYPE and its DATA");
    const auto key = key_of(1);
    if (!key) return usage_error("'" + args[1] + "' does not begin with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
    if (!platform::valid_key_path(key->second)) return usage_error("a key name cannot hold a control character");
    const auto value = platform::value_from_words(args[3], {args.begin() + 4, args.end()});
    if (const auto* error = std::get_if<std::string>(&value)) return usage_error(*error);
    registry->write(key->first, key->second, args[2], std::get<platform::RegValue>(value));
    return 0;
  }
  if (command == "delete") {
    if (args.size() > 3) return usage_error("delete takes a KEY and at most one value NAME");
    const auto key = key_of(1);
    if (!key) return usage_error("'" + args[1] + "' does not begin with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
    if (args.size() == 3) {
      if (registry && registry->delete_value(key->first, key->second, args[2])) return 0;
      std::cerr << "koralreg: no value \"" << args[2] << "\" in " << args[1] << "\n";
      return kMissing;
    }
    if (key->second.empty()) return usage_error("a root key is never deleted");
    if (registry && registry->delete_tree(key->first, key->second)) return 0;
    std::cerr << "koralreg: no key " << args[1] << "\n";
    return kMissing;
  }
  if (command == "export") {
    if (args.size() > 2) return usage_error("export takes at most one KEY");
    const auto key = args.size() == 2 ? key_of(1) : std::pair{platform::RegRoot::LocalMachine, std::string()};
    if (!key) return usage_error("'" + args[1] + "' does not begin with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
    const auto text = registry ? platform::export_tree(*registry, key->first, key->second) : std::nullopt;
    if (!text) {
      std::cerr << "koralreg: no key " << (args.size() == 2 ? args[1] : "HKEY_LOCAL_MACHINE") << "\n";
      return kMissing;
    }
    std::cout << *text;
    return 0;
  }
  if (command == "import") {
    if (args.size() != 2) return usage_error("import takes one FILE");
    std::string text;
    if (args[1] == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
      std::ifstream in(args[1], std::ios::binary);
      if (!in) {
        std::cerr << "koralreg: cannot read " << args[1] << "\n";
        return kUsage;
      }
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (const auto error = platform::import_text(*registry, text)) {
      std::cerr << "koralreg: " << args[1] << ", " << *error << "; nothing was imported\n";
      return kUsage;
    }
    return 0;
  }
  return usage_error("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::filesystem::path file;
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    std::cout << kUsageText;
    return 0;
  }
  if (args.size() >= 2 && args[0] == "--file") {
    file = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage_error("a command is needed");
  if (file.empty()) file = platform::Registry::default_location();
  const std::string& command = args[0];
  const bool reading = command == "list" || command == "read" || command == "export";
  try {
    if (reading || command == "delete") {
      // Where there is no registry there is no key: nothing to read or
      // delete, and nothing is created by looking.
      auto existing = platform::Registry::open_for_reading(file);
      if (!existing || reading) return run(existing.get(), args);
    }
    platform::Registry registry(file);
    return run(&registry, args);
  } catch (const platform::RegistryError& e) {
    std::cerr << "koralreg: " << e.what() << "\n";
    return kUnusable;
  }
}
