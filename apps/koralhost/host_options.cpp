#include "apps/koralhost/host_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "drivers/core/adapter/keywords.h"

namespace koralhost {

namespace {

std::string narrow(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) out.push_back(static_cast<char>(c));
  return out;
}

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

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
  if (!d) return "unknown keyword '" + name + "'";
  if (d->parameter_type == core::keyword_type::kDecimal && !all_digits(value, false)) {
    return name + " wants a decimal number, not '" + value + "'";
  }
  if (d->parameter_type == core::keyword_type::kHexadecimal && !all_digits(value, true)) {
    return name + " wants a hexadecimal number, not '" + value + "'";
  }
  return {};
}

bool parse_number(const std::string& text, int base, std::uint64_t limit, std::uint64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || text[0] == '-' || v > limit) return false;
  out = v;
  return true;
}

}  // namespace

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
  if (eq == std::string::npos || trim(t.substr(0, eq)).empty()) return "expected Keyword=Value, found '" + t + "'";
  std::string name = trim(t.substr(0, eq));
  std::string value = trim(t.substr(eq + 1));
  if (auto problem = check_keyword(name, value); !problem.empty()) return problem;
  return std::make_pair(std::move(name), std::move(value));
}

std::string usage() {
  return "usage: koralhost [options] [Keyword=Value ...]\n"
         "       koralhost serve [options] [Keyword=Value ...]   the driver host as a service\n"
         "                                                       (koralhost serve --help)\n"
         "\n"
         "Brings up one simulated adapter, a PC Card under KORALNDS or a USB\n"
         "adapter under KORALUSB, shows what the adapter reports, runs it for a\n"
         "few seconds and halts it.\n"
         "\n"
         "      --bus BUS        pccard (default) or usb\n"
         "  -f, --keywords FILE  read keywords from FILE, one Keyword=Value a line\n"
         "                       (';' or '#' starts a comment line); keywords on\n"
         "                       the command line win over the file's\n"
         "  -s, --seconds N      how long the adapter runs before the halt (default 3)\n"
         "      --io-base HEX    I/O base of the PC Card (default 300)\n"
         "      --irq N          interrupt of the PC Card (default 10)\n"
         "      --ap-ssid TEXT   SSID of the simulated access point (default: the\n"
         "                       SSID keyword, or KORALNET for any network)\n"
         "      --ap-channel N   its channel (default 6)\n"
         "      --ap-key HEX     its WEP key, 10 or 26 hexadecimal digits; WEP is on\n"
         "                       at the access point when WepReq is or a key is given\n"
         "                       (default: the keys the WEP keywords spell)\n"
         "  -p, --pings N        pings to the host behind it (default 3)\n"
         "  -w, --capture FILE   write the air to FILE as a pcap capture\n"
         "      --drop-at S      the access point leaves for 2 s at second S\n"
         "  -h, --help           this text\n"
         "\n"
         "Keywords are the driver's own, e.g. SSID=office NetworkType=1 DSChannel=6\n"
         "EnableRadio=0 NetworkAddress=02-00-00-00-00-01.\n"
         "\n"
         "SIGINT (Ctrl-C) or SIGTERM ends the run early: the adapter is halted and\n"
         "shown as at the end. Exit status: 0 done, 1 initialise failed or the halt\n"
         "left something behind, 2 usage, 130 (143) interrupted by SIGINT (SIGTERM).\n";
}

std::variant<std::vector<std::pair<std::string, std::string>>, UsageError> parse_keyword_text(
    const std::string& text, const std::string& origin) {
  std::vector<std::pair<std::string, std::string>> keywords;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    auto parsed = parse_keyword(t);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
      return UsageError{origin + ":" + std::to_string(number) + ": " + *problem};
    }
    keywords.push_back(std::move(std::get<0>(parsed)));
  }
  return keywords;
}

std::variant<Options, UsageError> parse_options(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::pair<std::string, std::string>> from_line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      options.help = true;
    } else if (a == "-f" || a == "--keywords") {
      if (!value(v)) return UsageError{a + " needs a file name"};
      std::ifstream file(v, std::ios::binary);
      if (!file) return UsageError{"cannot read keyword file '" + v + "': " + std::strerror(errno)};
      std::ostringstream text;
      text << file.rdbuf();
      auto parsed = parse_keyword_text(text.str(), v);
      if (auto* error = std::get_if<UsageError>(&parsed)) return *error;
      for (auto& kv : std::get<0>(parsed)) options.keywords.push_back(std::move(kv));
    } else if (a == "-s" || a == "--seconds") {
      std::uint64_t n = 0;
      if (!value(v) || !parse_number(v, 10, 3600, n)) return UsageError{a + " wants a whole number of seconds up to 3600"};
      options.seconds = static_cast<double>(n);
    } else if (a == "--bus") {
      const auto bus = value(v) ? sim::adapter_bus_named(v) : std::nullopt;
      if (!bus) return UsageError{"--bus wants pccard or usb"};
      options.bus = *bus;
    } else if (a == "--io-base") {
      if (!value(v) || !parse_number(v, 16, 0xFFFFFFC0, options.io_base)) {
        return UsageError{"--io-base wants a hexadecimal port address"};
      }
    } else if (a == "--irq") {
      std::uint64_t n = 0;
      if (!value(v) || !parse_number(v, 10, 255, n)) return UsageError{"--irq wants an interrupt number up to 255"};
      options.irq = static_cast<std::uint32_t>(n);
    } else if (a == "--ap-ssid") {
      if (!value(v) || v.empty() || v.size() > 32) return UsageError{"--ap-ssid wants a text of 1 to 32 bytes"};
      options.ap_ssid = v;
    } else if (a == "--ap-channel") {
      std::uint64_t n = 0;
      if (!value(v) || !parse_number(v, 10, 14, n) || n == 0) return UsageError{"--ap-channel wants a channel from 1 to 14"};
      options.ap_channel = static_cast<std::uint8_t>(n);
    } else if (a == "--ap-key") {
      const auto hex = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
      };
      if (!value(v) || (v.size() != 10 && v.size() != 26) || !hex(v)) {
        return UsageError{"--ap-key wants 10 or 26 hexadecimal digits"};
      }
      options.ap_key = v;
    } else if (a == "-p" || a == "--pings") {
      std::uint64_t n = 0;
      if (!value(v) || !parse_number(v, 10, 1000, n)) return UsageError{a + " wants a number of pings up to 1000"};
      options.pings = static_cast<int>(n);
    } else if (a == "-w" || a == "--capture") {
      if (!value(v) || v.empty()) return UsageError{a + " needs a file name"};
      options.capture = v;
    } else if (a == "--drop-at") {
      std::uint64_t n = 0;
      if (!value(v) || !parse_number(v, 10, 3600, n)) return UsageError{"--drop-at wants a whole second up to 3600"};
      options.drop_at = static_cast<double>(n);
    } else if (!a.empty() && a[0] == '-') {
      return UsageError{"unknown option '" + a + "'"};
    } else {
      auto parsed = parse_keyword(trim(a));
      if (auto* problem = std::get_if<std::string>(&parsed)) return UsageError{*problem};
      from_line.push_back(std::move(std::get<0>(parsed)));
    }
  }
  for (auto& kv : from_line) options.keywords.push_back(std::move(kv));
  return options;
}

}  // namespace koralhost
