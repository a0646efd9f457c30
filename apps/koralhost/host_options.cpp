/*
 * Turns the command line and keyword files into an Options value for koralhost, using CLI11. Each
 * Keyword=Value, whether it comes from a file or from a positional word, goes through
 * parse_keyword. That function splits at the first '=', trims both sides and checks the pair.
 * NetworkAddress has its own rule. Any other name is looked up by find_keyword in the drivers'
 * tables, and its value is checked against the keyword's type. parse_keyword_text applies this
 * line by line and reports the first bad line with its origin and number. command_line builds the
 * app, adds the adapter options shared with the service, then adds the one-shot run's own options.
 */
#include "apps/koralhost/host_options.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "drivers/core/adapter/keywords.h"

namespace koralhost {

namespace {

// Casts each UTF-16 unit to one char, so table names can be compared as bytes with the strcasecmp
// family.
std::string narrow(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) out.push_back(static_cast<char>(c));
  return out;
}

// Strips leading and trailing whitespace: "  SSID = x " gives "SSID = x", and a text of only
// spaces gives "".
std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A decimal value may start with one '-' and a hex value with one "0x" or "0X"; digits must
// follow, and the whole text, sign or prefix included, may be at most 12 characters. "-5" passes
// while "-" and "" fail. "0x" fails because with only two characters the prefix is not skipped and
// 'x' is no hex digit.
bool all_digits(const std::string& s, bool hex) {
  std::size_t i = 0;
  if (!hex && !s.empty() && s[0] == '-') i = 1;
  if (hex && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) i = 2;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!(hex ? std::isxdigit(c) : std::isdigit(c))) return false;
  }
  return s.size() <= 12;
}

// Checks one keyword; an empty text when it is fine.
std::string check_keyword(const std::string& name, const std::string& value) {
  // NetworkAddress is matched before the table lookup: ':' and '-' may sit anywhere, and exactly
  // 12 hex digits must remain. So "02-00-00-00-00-01" and "020000000001" pass, while "02-00", with
  // 4 digits, fails.
  if (::strcasecmp(name.c_str(), "NetworkAddress") == 0) {
    std::size_t digits = 0;
    for (char c : value) {
      if (std::isxdigit(static_cast<unsigned char>(c))) ++digits;
      else if (c != ':' && c != '-') return "NetworkAddress wants 12 hexadecimal digits, not '" + value + "'";
    }
    if (digits != 12) return "NetworkAddress wants 12 hexadecimal digits, not '" + value + "'";
    return {};
  }
  const core::KeywordDescriptor* d = find_keyword(name);
  // Only decimal and hexadecimal keywords have their values checked; a keyword of any other type
  // accepts any value, the empty one included.
  if (!d) return "unknown keyword '" + name + "'";
  if (d->parameter_type == core::keyword_type::kDecimal && !all_digits(value, false)) {
    return name + " wants a decimal number, not '" + value + "'";
  }
  if (d->parameter_type == core::keyword_type::kHexadecimal && !all_digits(value, true)) {
    return name + " wants a hexadecimal number, not '" + value + "'";
  }
  return {};
}

// The keywords of a file, read as its name is given.
std::vector<std::pair<std::string, std::string>> read_keyword_file(const std::string& path) {
  // The file is read in binary; parse_keyword_text later removes the CR that CRLF lines carry.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw CLI::ValidationError("cannot read keyword file '" + path + "': " + std::strerror(errno));
  std::ostringstream text;
  text << file.rdbuf();
  // The path serves as the origin, so a bad third line is reported as "<path>:3: ..." and the
  // whole file is refused.
  auto parsed = parse_keyword_text(text.str(), path);
  if (auto* problem = std::get_if<std::string>(&parsed)) throw CLI::ValidationError(*problem);
  return std::get<0>(std::move(parsed));
}

// Returns true for an empty text as well; the --ap-key check separately requires a length of 10 or
// 26.
bool all_hex(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
}

}  // namespace

// Searches the bus, port, main and USB tables in that order and returns the first entry whose name
// equals `name`, ignoring ASCII case. The sizes are compared first because strncasecmp looks at
// only name.size() characters; without that, "SSI" would match "SSID".
const core::KeywordDescriptor* find_keyword(std::string_view name) {
  for (auto table : {core::bus_keywords(), core::port_keywords(), core::main_keywords(), core::usb_keywords()}) {
    for (const auto& d : table) {
      const std::string own = narrow(d.name);
      if (own.size() == name.size() && ::strncasecmp(own.c_str(), name.data(), name.size()) == 0) return &d;
    }
  }
  return nullptr;
}

std::variant<std::pair<std::string, std::string>, std::string> parse_keyword(const std::string& t) {
  const auto eq = t.find('=');
  // Splits at the first '=', so "SSID=a=b" gives the value "a=b". A text without '=', or with only
  // spaces before it, is refused.
  if (eq == std::string::npos || trim(t.substr(0, eq)).empty()) return "expected Keyword=Value, found '" + t + "'";
  std::string name = trim(t.substr(0, eq));
  // The value may be empty, as in "SSID="; it then goes through the same checks as any other
  // value.
  std::string value = trim(t.substr(eq + 1));
  if (auto problem = check_keyword(name, value); !problem.empty()) return problem;
  return std::make_pair(std::move(name), std::move(value));
}

std::variant<std::vector<std::pair<std::string, std::string>>, std::string> parse_keyword_text(
    const std::string& text, const std::string& origin) {
  std::vector<std::pair<std::string, std::string>> keywords;
  std::istringstream in(text);
  std::string line;
  // Lines are counted from 1 for messages. Parsing stops at the first bad line and returns only
  // the problem, none of the pairs read so far.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = trim(line);
    // Only whole lines are comments: a ';' after a value stays part of that value and goes through
    // the type check.
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    auto parsed = parse_keyword(t);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
      return origin + ":" + std::to_string(number) + ": " + *problem;
    }
    keywords.push_back(std::move(std::get<0>(parsed)));
  }
  return keywords;
}

// In CLI11, IsMember runs before the callback, so the callback only ever sees "pccard" or "usb".
CLI::Option* add_bus_option(CLI::App& app, sim::AdapterBus& bus) {
  return app
      .add_option_function<std::string>(
          "--bus", [&bus](const std::string& name) { bus = *sim::adapter_bus_named(name); }, "pccard (default) or usb")
      ->type_name("BUS")
      ->check(CLI::IsMember({"pccard", "usb"}));
}

void add_adapter_options(CLI::App& app, Options& options) {
  add_bus_option(app, options.bus);
  // trigger_on_parse runs this callback as each -f is met. Several files are therefore read in
  // their command-line order, and their pairs are appended in that order. An unreadable file fails
  // the parse at that point.
  app.add_option_function<std::string>(
         "-f,--keywords",
         [&options](const std::string& path) {
           for (auto& kv : read_keyword_file(path)) options.keywords.push_back(std::move(kv));
         },
         "Read keywords from FILE, one Keyword=Value a line (';' or '#' starts a comment line); keywords on the "
         "command line win over the file's")
      ->type_name("FILE")
      ->trigger_on_parse();
  // ap_ssid stays an empty optional when the option is not given; the check refuses "" and
  // anything over 32 bytes.
  app.add_option("--ap-ssid", options.ap_ssid,
                 "SSID of the simulated access point (default: the SSID keyword, or KORALNET for any network)")
      ->type_name("TEXT")
      ->check(CLI::Validator(
          [](std::string& ssid) {
            return ssid.empty() || ssid.size() > 32 ? "wants a text of 1 to 32 bytes" : std::string();
          },
          "", "SSID"));
  // Range runs before the callback, so the cast to uint8_t only ever sees 1 to 14 and cannot wrap.
  app.add_option_function<unsigned>(
         "--ap-channel", [&options](unsigned channel) { options.ap_channel = static_cast<std::uint8_t>(channel); },
         "Its channel (default 6)")
      ->type_name("N")
      ->check(CLI::Range(1u, 14u));
  // ap_key stays empty when the option is not given; a given key must have exactly 10 or 26
  // characters, all of them hex digits.
  app.add_option("--ap-key", options.ap_key,
                 "Its WEP key, 10 or 26 hexadecimal digits; WEP is on at the access point when WepReq is or a key "
                 "is given (default: the keys the WEP keywords spell)")
      ->type_name("HEX")
      ->check(CLI::Validator(
          [](std::string& key) {
            return (key.size() == 10 || key.size() == 26) && all_hex(key) ? std::string()
                                                                          : "wants 10 or 26 hexadecimal digits";
          },
          "", "KEY"));
  // Taken once every file has been read: the line wins.
  app.add_option_function<std::vector<std::string>>(
      "Keyword=Value",
      [&options](const std::vector<std::string>& words) {
        // Each positional word is trimmed and parsed on its own. The first bad word throws and
        // stops the parse. Good pairs are appended after every file's pairs.
        for (const auto& word : words) {
          auto parsed = parse_keyword(trim(word));
          if (auto* problem = std::get_if<std::string>(&parsed)) throw CLI::ValidationError(*problem);
          options.keywords.push_back(std::move(std::get<0>(parsed)));
        }
      },
      "The driver's own keywords, e.g. SSID=office NetworkType=1 DSChannel=6 EnableRadio=0 "
      "NetworkAddress=02-00-00-00-00-01");
}

// Adds the shared adapter options first, then the one-shot run's own options; each Range check is
// enforced before its callback stores the value.
std::unique_ptr<CLI::App> command_line(Options& options) {
  auto app = koral_cli::make_app("koralhost",
                                 "Brings up one simulated adapter, a PC Card under KORALNDS or a USB adapter\n"
                                 "under KORALUSB, shows what the adapter reports, runs it for a few seconds and\n"
                                 "halts it. Around it lies the simulated air with one access point.");
  add_adapter_options(*app, options);
  // Whole seconds from 0 to 3600 are stored in a double.
  app->add_option_function<unsigned>(
         "-s,--seconds", [&options](unsigned n) { options.seconds = n; },
         "How long the adapter runs before the halt (default 3)")
      ->type_name("N")
      ->check(CLI::Range(0u, 3600u));
  app->add_option_function<std::string>(
         "--io-base",
         [&options](const std::string& hex) {
           // errno is cleared first because strtoull sets it only on failure; ERANGE then marks a
           // value beyond unsigned long long.
           char* end = nullptr;
           errno = 0;
           // Base 16 lets strtoull take "300" and "0x300" alike as 0x300. It also skips leading
           // spaces, and it would negate a '-' text, which the next test refuses.
           const unsigned long long port = std::strtoull(hex.c_str(), &end, 16);
           // Refuses an empty text, a leading '-', trailing junk ("30g" leaves end on 'g'),
           // overflow, and any value above 0xFFFFFFC0.
           if (hex.empty() || hex[0] == '-' || *end != '\0' || errno != 0 || port > 0xFFFFFFC0) {
             throw CLI::ValidationError("--io-base", "wants a hexadecimal port address, not '" + hex + "'");
           }
           options.io_base = port;
         },
         "I/O base of the PC Card (default 300)")
      ->type_name("HEX");
  // capture_default_str shows the preset 10 in the help text.
  app->add_option("--irq", options.irq, "Interrupt of the PC Card")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(0u, 255u));
  app->add_option("-p,--pings", options.pings, "Pings to the host behind the access point")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  // Only an empty name is refused here; whether the file can be written is found out when the
  // capture opens.
  app->add_option("-w,--capture", options.capture, "Write the air to FILE as a pcap capture")
      ->type_name("FILE")
      ->check(CLI::Validator([](std::string& file) { return file.empty() ? "needs a file name" : std::string(); }, "",
                             "FILE"));
  // Only whole seconds are taken. Storing into the optional means that even --drop-at 0 schedules
  // a drop, at the very start.
  app->add_option_function<unsigned>(
         "--drop-at", [&options](unsigned second) { options.drop_at = second; },
         "The access point leaves for 2 s at second S")
      ->type_name("S")
      ->check(CLI::Range(0u, 3600u));
  app->footer(
      "SIGINT (Ctrl-C) or SIGTERM ends the run early: the adapter is halted and\n"
      "shown as at the end. Exit status: 0 done, 1 initialise failed or the halt\n"
      "left something behind, 2 usage, 130 (143) interrupted by SIGINT (SIGTERM).");
  return app;
}

}  // namespace koralhost
