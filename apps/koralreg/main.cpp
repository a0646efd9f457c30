// koralreg: the package's registry for people and scripts: list, read,
// write, delete, export and import keys and values.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

namespace {

// The nonzero exit statuses of run. kMissing covers both a missing key and a missing value.
constexpr int kMissing = 1;
constexpr int kUsage = 2;
constexpr int kUnusable = 3;

const char* const kFooter =
    "KEY begins with HKEY_LOCAL_MACHINE (HKLM) or HKEY_CURRENT_USER (HKCU), e.g.\n"
    "HKLM\\System\\CurrentControlSet. The registry is --file, else $KORAL_REGISTRY,\n"
    "else $XDG_STATE_HOME/koral/registry.db (~/.local/state/koral/registry.db).\n"
    "Exit status: 0 done, 1 no such key or value, 2 usage, 3 registry unusable.";

// What the command line asks for.
struct Request {
  std::string command;
  // Left as HKEY_LOCAL_MACHINE only when export is given no KEY, since every other command
  // requires its KEY.
  std::string key = "HKEY_LOCAL_MACHINE";
  std::string name;
  // Set when NAME was given at all, so `delete KEY ""` removes the default value, while `delete
  // KEY` removes the whole key.
  bool named = false;  // a delete names a value
  std::string type;
  std::vector<std::string> data;
  std::string file;  // of an import
};

// Gives two lowercase digits per byte, separated by single spaces: {0x0A, 0xFF} gives "0a ff". An
// empty vector gives an empty line.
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
      // A DWORD whose data as_dword cannot read falls through to the hex dump of its raw bytes.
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
int run(platform::Registry* registry, const CLI::App& app, const Request& r) {
  const std::string& command = r.command;
  // The command line's check let only key names through.
  const auto key = platform::parse_key_name(r.key);
  if (command == "list") {
    // A null registry reports the key as missing, so reading never needs a registry file to exist.
    if (!registry || !registry->key_exists(key->first, key->second)) {
      std::cerr << "koralreg: no key " << r.key << "\n";
      return kMissing;
    }
    // Enumerates by index until the first index with nothing. The output is every subkey in
    // brackets, then every value as "name"=formatted data.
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
    // With no registry the value is simply absent, giving kMissing rather than kUnusable.
    const auto v = registry ? registry->read(key->first, key->second, r.name) : std::nullopt;
    if (!v) {
      std::cerr << "koralreg: no value \"" << r.name << "\" in " << r.key << "\n";
      return kMissing;
    }
    print_data(*v);
    return 0;
  }
  if (command == "write") {
    if (!platform::valid_key_path(key->second)) {
      return koral_cli::refuse(app, "a key name cannot hold a control character");
    }
    const auto value = platform::value_from_words(r.type, r.data);
    // value_from_words yields either a RegValue or an error text. An error is shown as a usage
    // refusal and nothing is written.
    if (const auto* error = std::get_if<std::string>(&value)) return koral_cli::refuse(app, *error);
    // registry is never null here, since the outer run always opens a Registry for write.
    registry->write(key->first, key->second, r.name, std::get<platform::RegValue>(value));
    return 0;
  }
  if (command == "delete") {
    // A NAME, even an empty one, removes only that value. Without one, the key and everything
    // below it are removed.
    if (r.named) {
      if (registry && registry->delete_value(key->first, key->second, r.name)) return 0;
      std::cerr << "koralreg: no value \"" << r.name << "\" in " << r.key << "\n";
      return kMissing;
    }
    // An empty path means KEY was a bare root such as HKLM. It is refused before the registry is
    // touched.
    if (key->second.empty()) return koral_cli::refuse(app, "a root key is never deleted");
    if (registry && registry->delete_tree(key->first, key->second)) return 0;
    std::cerr << "koralreg: no key " << r.key << "\n";
    return kMissing;
  }
  if (command == "export") {
    // export_tree gives no text for a missing key. The text it does give goes to standard output
    // unchanged.
    const auto text = registry ? platform::export_tree(*registry, key->first, key->second) : std::nullopt;
    if (!text) {
      std::cerr << "koralreg: no key " << r.key << "\n";
      return kMissing;
    }
    std::cout << *text;
    return 0;
  }
  if (command == "import") {
    std::string text;
    if (r.file == "-") {
      // '-' reads all of standard input. A file is opened in binary, so its bytes reach
      // import_text as they are.
      text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
      std::ifstream in(r.file, std::ios::binary);
      if (!in) {
        std::cerr << "koralreg: cannot read " << r.file << "\n";
        // An unreadable import file counts as a usage error, not as an unusable registry.
        return kUsage;
      }
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // import_text returns a message on failure and nothing on success.
    if (const auto error = platform::import_text(*registry, text)) {
      std::cerr << "koralreg: " << r.file << ", " << *error << "; nothing was imported\n";
      return kUsage;
    }
    return 0;
  }
  // Reached only by a command word that none of the branches above matches.
  return kUsage;
}

int run(int argc, char** argv) {
  auto app = koral_cli::make_app("koralreg",
                                 "The package's registry for people and scripts: list, read, write, delete,\n"
                                 "export and import keys and values.");
  std::filesystem::path file;
  // Stays empty when --file is absent, and is then replaced by the default location after parsing.
  app->add_option("--file", file, "The registry file")->type_name("FILE");
  // --file may follow the command too.
  app->fallthrough();
  Request r;
  // CLI11 takes an empty string from the check as success, and any other string as the error it
  // shows.
  const CLI::Validator key_name(
      [](std::string& name) -> std::string {
        if (platform::parse_key_name(name)) return {};
        return "'" + name + "' does not begin with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER";
      },
      "", "KEY");
  auto add_key = [&](CLI::App* command) {
    return command->add_option("KEY", r.key, "HKLM\\... or HKCU\\...")->type_name("KEY")->check(key_name);
  };
  auto add_name = [&](CLI::App* command) {
    return command->add_option("NAME", r.name, "Value name (\"\" names the default value)");
  };
  auto* list = app->add_subcommand("list", "The subkeys and values of KEY");
  add_key(list)->required();
  auto* read = app->add_subcommand("read", "One value's data");
  add_key(read)->required();
  add_name(read)->required();
  auto* write = app->add_subcommand("write", "Writes a value");
  add_key(write)->required();
  add_name(write)->required();
  write
      ->add_option("TYPE", r.type,
                   "sz, multi_sz (one DATA per text), dword (decimal or 0x hexadecimal), binary or resource_list "
                   "(hexadecimal bytes)")
      ->required();
  write->add_option("DATA", r.data, "The data, as TYPE spells it");
  auto* remove = app->add_subcommand("delete", "A value, or the key with everything below it");
  add_key(remove)->required();
  // Kept so the code after parsing can tell whether delete was given a NAME.
  auto* removed_name = add_name(remove);
  add_key(app->add_subcommand("export", "The key (default: HKEY_LOCAL_MACHINE) and everything below it as text"));
  app->add_subcommand("import", "Keys and values from an export")
      ->add_option("FILE", r.file, "The export ('-': standard input)")
      ->required();
  // At most one command; an unknown word is refused as not expected.
  app->require_subcommand(0, 1);
  app->footer(kFooter);
  // A value from parse means the run is already decided, so it is returned as is.
  if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;
  if (app->get_subcommands().empty()) {
    return koral_cli::refuse(*app, "no command: give list, read, write, delete, export or import");
  }
  // require_subcommand(0, 1) leaves at most one subcommand, so front() is the command.
  r.command = app->get_subcommands().front()->get_name();
  r.named = removed_name->count() > 0;

  if (file.empty()) file = platform::Registry::default_location();
  const std::string& command = r.command;
  // These three commands never change the registry.
  const bool reading = command == "list" || command == "read" || command == "export";
  try {
    if (reading || command == "delete") {
      // Where there is no registry there is no key: nothing to read or
      // delete, and nothing is created by looking.
      auto existing = platform::Registry::open_for_reading(file);
      // A missing registry goes to run as null for any of these commands. A present one serves the
      // reading commands directly, while delete drops it and reopens the file below as a writable
      // Registry.
      if (!existing || reading) return run(existing.get(), *app, r);
    }
    // Write and import always come here, and so does a delete whose registry exists.
    platform::Registry registry(file);
    return run(&registry, *app, r);
  } catch (const platform::RegistryError& e) {
    std::cerr << "koralreg: " << e.what() << "\n";
    return kUnusable;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Any other exception ends with status 1 after its message.
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "koralreg: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "koralreg: failed for an unknown reason\n";
  }
  return 1;
}
