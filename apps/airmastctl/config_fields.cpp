/*
 * Maps the configuration held by the page models (ConfigPageSet) to named fields for the
 * command-line tool. One static table gives each field its kind, its limits and lambdas that read
 * it from the pages and write it back. Reading walks the table into a JSON object or aligned text.
 * Writing looks a field up by name, skips values equal to what the pages hold, checks the value's
 * type and range, then calls the field's setter. FIELD=VALUE assignments meet the page's limits,
 * while saved files are first checked against the wider limits a device may report. Device texts
 * are single bytes, carried in JSON as U+0000 to U+00FF and converted when printing and parsing.
 */
#include "apps/airmastctl/config_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <iomanip>
#include <span>
#include <sstream>

#include "apps/airmastctl/options.h"
#include "platform/net/datagram_socket.h"

namespace airmastctl {

using namespace airmast;

namespace {

enum class Kind {
  Text,     // high: the most characters
  Number,   // low..high
  Choice,   // one of `choices`, or null for no selection
  Address,  // dotted IPv4
  Flag,     // true or false
  Key,      // "hh:hh:hh:hh:hh", 13 bytes for key 1 with 128-bit WEP
  Info,     // what the device reports: shown, never written
};

using Getter = std::function<Json(const ConfigPageSet&)>;
// Empty when the page took the value, else why not.
using Setter = std::function<std::string(ConfigPageSet&, const Json&)>;

// One row of the table. Its name is both the JSON member name and the FIELD in FIELD=VALUE.
struct Field {
  const char* name;
  Kind kind;
  // The page's inclusive range: low..high for a Number, and high as the most characters for a
  // Text. Other kinds leave both at 0.
  long long low = 0, high = 0;
  std::span<const char* const> choices = {};
  Getter get;  // none: never shown (the passphrase and the keys)
  Setter set;  // none: read-only
  // What a device may send and the page shows, past what a user may type
  // (`high` for a number or a text; for a choice, any text of that length):
  // a saved configuration carries it back unchanged. 0: nothing more.
  long long device_high = 0;
  // The text view of a value JSON shows as null; none: "-".
  std::function<std::string(const ConfigPageSet&)> unknown = nullptr;
};

// Which limits a value is checked against: the page's, for a change a user
// makes, or the wider ones of what a device may report, for a saved
// configuration read before the device is reached.
enum class Limits { Page, Device };

// get_ref throws unless the value is a string, so callers check the type first.
const std::string& text_of(const Json& v) { return v.get_ref<const std::string&>(); }
std::int64_t number_of(const Json& v) { return v.get<std::int64_t>(); }

Json address_json(const Ipv4Bytes& a) { return ip_bytes_to_text(a); }
// Writers reach this only after check_against has accepted the text as a dotted IPv4 address.
Ipv4Bytes address_of(const Json& v) {
  Ipv4Bytes a{};
  ip_text_to_bytes(text_of(v), a);
  return a;
}

template <std::size_t N>
Json choice_json(const std::array<const char*, N>& names, std::optional<int> index) {
  // No selection, or an index outside the names, gives JSON null, which the text view shows as "-"
  // or as the field's unknown text.
  if (!index || *index < 0 || *index >= static_cast<int>(N)) return nullptr;
  return names[static_cast<std::size_t>(*index)];
}

// Exact, case-sensitive match; -1 when no name matches.
int choice_index(std::span<const char* const> names, const std::string& text) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (text == names[i]) return static_cast<int>(i);
  }
  return -1;
}

// Turns a page setter's bool into the Setter convention: empty when the page took the value, else
// the reason.
std::string took(bool ok, const char* why = "not taken by the page") { return ok ? std::string() : why; }

// Number boxes, address controls and "Disabled"/"Enabled" lists of the
// second page.
Field page_two_number(const char* name, long long high, int TabTwo::Values::*member) {
  // Page-two numbers all start at 0. The setter narrows to int after write_value has checked the
  // value against high.
  return {name, Kind::Number, 0, high, {},
          [member](const ConfigPageSet& p) { return Json(p.radius().values().*member); },
          [member](ConfigPageSet& p, const Json& v) {
            p.radius().edit().*member = static_cast<int>(number_of(v));
            return std::string();
          }};
}

Field page_two_address(const char* name, Ipv4Bytes TabTwo::Values::*member) {
  return {name, Kind::Address, 0, 0, {},
          [member](const ConfigPageSet& p) { return address_json(p.radius().values().*member); },
          [member](ConfigPageSet& p, const Json& v) {
            p.radius().edit().*member = address_of(v);
            return std::string();
          }};
}

Field use_list(const char* name, std::optional<int> TabTwo::Values::*member) {
  return {name, Kind::Choice, 0, 0, kUseNames,
          [member](const ConfigPageSet& p) { return choice_json(kUseNames, p.radius().values().*member); },
          [member](ConfigPageSet& p, const Json& v) {
            p.radius().edit().*member = choice_index(kUseNames, text_of(v));
            return std::string();
          }};
}

// i picks one of the pass-through addresses; the table uses 0 to 2.
Field pass_ip(const char* name, std::size_t i) {
  return {name, Kind::Address, 0, 0, {},
          [i](const ConfigPageSet& p) { return address_json(p.radius().values().pass_ip[i]); },
          [i](ConfigPageSet& p, const Json& v) {
            p.radius().edit().pass_ip[i] = address_of(v);
            return std::string();
          }};
}

// The days of the lease: a device may send up to what 32 bits of seconds
// hold, the box takes 0 to 99.
Field lease_days() {
  Field f = page_two_number("Lease Days", 99, &TabTwo::Values::lease_days);
  // Whole days that 32 bits of seconds hold: 4294967295 / 86400 = 49710.
  f.device_high = 0xFFFFFFFFll / 86400;
  return f;
}

Field option_text(std::size_t i) {
  // A static array, so the span below still points at live storage after this call returns.
  static constexpr std::array<const char*, 2> kWords = {kFalseTrue[0], kFalseTrue[1]};
  // List options are a choice between the two words, and the others are free text; both are
  // limited to kTextLimit characters. A list option from a saved configuration may also carry any
  // text up to that length.
  const bool list = TabOption::is_list(i);
  return {kRadioOptionNames[i],
          list ? Kind::Choice : Kind::Text,
          0,
          static_cast<long long>(TabOption::kTextLimit),
          list ? std::span<const char* const>(kWords) : std::span<const char* const>(),
          [i](const ConfigPageSet& p) { return Json(p.options().values().texts[i]); },
          [i](ConfigPageSet& p, const Json& v) { return took(p.options().set_text(i, text_of(v))); },
          list ? static_cast<long long>(TabOption::kTextLimit) : 0};
}

Field key(const char* name, int k) {
  // Keys have no getter, so they never appear in a read configuration and are write-only.
  return {name, Kind::Key, 0, 0, {}, nullptr, [k](ConfigPageSet& p, const Json& v) -> std::string {
            // The WEP index decides what a key may be: 0 allows none, 2 allows Key 1 only with
            // kKeyBoxes128 bytes, and any other index takes 5 bytes per key.
            const int wep = p.general().wep_index().value_or(0);
            if (wep == 0) return "WEP is Disabled: there are no keys to set";
            if (wep == 2 && k != 0) return "128-bit WEP uses Key 1 only";
            std::vector<std::string> bytes;
            std::stringstream in(text_of(v));
            for (std::string part; std::getline(in, part, ':');) bytes.push_back(part);
            // Key k writes boxes 5*k onward: Key 3 (k = 2) with 5 bytes fills boxes 10 to 14.
            const std::size_t want = wep == 2 ? TabOne::kKeyBoxes128 : 5;
            if (bytes.size() != want) return "needs " + std::to_string(want) + " bytes";
            for (std::size_t i = 0; i < want; ++i) {
              // A box that refuses its text stops the write here, and the earlier boxes of this
              // key stay set.
              if (!p.general().set_key_box(static_cast<int>(5 * k + i), bytes[i])) return "Invalid HexDigit";
            }
            return {};
          }};
}

const std::vector<Field>& fields() {
  // Built once, on first use. Its order is the order of the text view.
  static const std::vector<Field> table = [] {
    std::vector<Field> f = {
        {"Description", Kind::Text, 0, TabOne::kDescriptionLimit, {},
         [](const ConfigPageSet& p) { return Json(p.general().description()); },
         [](ConfigPageSet& p, const Json& v) { return took(p.general().set_description(text_of(v))); }},
        {"Type", Kind::Choice, 0, 0, kApTypeNames,
         [](const ConfigPageSet& p) { return choice_json(kApTypeNames, p.general().type_index()); },
         [](ConfigPageSet& p, const Json& v) {
           return took(p.general().set_type_index(choice_index(kApTypeNames, text_of(v))));
         }},
        {"IP Address", Kind::Address, 0, 0, {},
         [](const ConfigPageSet& p) { return address_json(p.general().ip_address()); },
         [](ConfigPageSet& p, const Json& v) {
           p.general().set_ip_address(address_of(v));
           return std::string();
         }},
        {"Subnet Mask", Kind::Address, 0, 0, {},
         [](const ConfigPageSet& p) { return address_json(p.general().subnet_mask()); },
         [](ConfigPageSet& p, const Json& v) {
           p.general().set_subnet_mask(address_of(v));
           return std::string();
         }},
        {"Default Gateway", Kind::Address, 0, 0, {},
         [](const ConfigPageSet& p) { return address_json(p.general().gateway()); },
         [](ConfigPageSet& p, const Json& v) {
           p.general().set_gateway(address_of(v));
           return std::string();
         }},
        {"SSID", Kind::Text, 0, TabOne::kSsidLimit, {},
         [](const ConfigPageSet& p) { return Json(p.general().ssid()); },
         [](ConfigPageSet& p, const Json& v) { return took(p.general().set_ssid(text_of(v))); },
         TabOne::kReceivedSsidLimit},
        {"SSID Option", Kind::Flag, 0, 0, {},
         [](const ConfigPageSet& p) { return Json(p.general().ssid_option()); },
         [](ConfigPageSet& p, const Json& v) {
           p.general().set_ssid_option(v.get<bool>());
           return std::string();
         }},
        {"Default Channel", Kind::Number, 1, 13, {},
         [](const ConfigPageSet& p) {
           const auto i = p.general().channel_index();
           return i ? Json(*i + 1) : Json(nullptr);
         },
         [](ConfigPageSet& p, const Json& v) {
           return took(p.general().set_channel_index(static_cast<int>(number_of(v)) - 1));
         }},
        {"Ethernet MAC Address", Kind::Info, 0, 0, {},
         [](const ConfigPageSet& p) { return Json(p.general().mac_text()); }, nullptr},
        {"WEP", Kind::Choice, 0, 0, kWepNames,
         [](const ConfigPageSet& p) { return choice_json(kWepNames, p.general().wep_index()); },
         [](ConfigPageSet& p, const Json& v) {
           return took(p.general().set_wep_index(choice_index(kWepNames, text_of(v))));
         }},
        {"WEP Generation", Kind::Choice, 0, 0, kGenerationNames,
         [](const ConfigPageSet& p) { return choice_json(kGenerationNames, p.general().generation_index()); },
         [](ConfigPageSet& p, const Json& v) {
           return took(p.general().set_generation_index(choice_index(kGenerationNames, text_of(v))));
         }},
        {"Passphrase", Kind::Text, 0, TabOne::kPassphraseLimit, {}, nullptr,
         [](ConfigPageSet& p, const Json& v) { return took(p.general().set_passphrase(text_of(v))); }},
        {"WEP Default Key", Kind::Number, 1, 4, {},
         [](const ConfigPageSet& p) {
           const auto i = p.general().default_key_index();
           return i ? Json(*i + 1) : Json(nullptr);
         },
         [](ConfigPageSet& p, const Json& v) {
           return took(p.general().set_default_key_index(static_cast<int>(number_of(v)) - 1));
         }},
        key("Key 1", 0),
        key("Key 2", 1),
        key("Key 3", 2),
        key("Key 4", 3),
        use_list("RADIUS Server Use", &TabTwo::Values::radius_use),
        {"Shared Secret", Kind::Text, 0, static_cast<long long>(TabTwo::kSecretSent), {},
         [](const ConfigPageSet& p) { return Json(p.radius().values().secret); },
         [](ConfigPageSet& p, const Json& v) {
           p.radius().edit().secret = text_of(v);
           return std::string();
         }},
        page_two_address("RADIUS Server", &TabTwo::Values::radius_server),
        page_two_address("Accounting Server", &TabTwo::Values::accounting_server),
        page_two_number("Tx Period", 255, &TabTwo::Values::tx_period),
        page_two_number("ReauthMax", 255, &TabTwo::Values::reauth_max),
        page_two_number("Quiet Period", 255, &TabTwo::Values::quiet_period),
        use_list("ReAuthEnabled", &TabTwo::Values::reauth_enabled),
        page_two_number("ReAuth Period", 65535, &TabTwo::Values::reauth_period),
        page_two_number("MaxReq", 255, &TabTwo::Values::max_req),
        page_two_number("Supplicant Timeout", 255, &TabTwo::Values::supplicant_timeout),
        page_two_number("Server Timeout", 255, &TabTwo::Values::server_timeout),
        {"Idle Timeout", Kind::Number, 0, 0xFFFFFFFFll, {},
         [](const ConfigPageSet& p) { return Json(p.radius().values().idle_timeout); },
         [](ConfigPageSet& p, const Json& v) {
           p.radius().edit().idle_timeout = number_of(v);
           return std::string();
         }},
        pass_ip("Pass IP 1", 0),
        pass_ip("Pass IP 2", 1),
        pass_ip("Pass IP 3", 2),
        use_list("SMS Server Use", &TabTwo::Values::sms_use),
        page_two_address("SMS Server IP", &TabTwo::Values::sms_server),
        use_list("DHCP Server Use", &TabTwo::Values::dhcp_use),
        page_two_address("Begin IP Address", &TabTwo::Values::dhcp_begin),
        page_two_address("End IP Address", &TabTwo::Values::dhcp_end),
        page_two_address("DNS Server IP", &TabTwo::Values::dns_server),
        lease_days(),
        page_two_number("Lease Hours", 23, &TabTwo::Values::lease_hours),
        page_two_number("Lease Minutes", 59, &TabTwo::Values::lease_minutes),
        {"Power Control", Kind::Choice, 0, 0, kPowerNames,
         [](const ConfigPageSet& p) { return choice_json(kPowerNames, p.options().values().power); },
         [](ConfigPageSet& p, const Json& v) {
           return took(p.options().set_power_index(choice_index(kPowerNames, text_of(v))));
         },
         0,
         [](const ConfigPageSet& p) {
           // A byte no level names: it goes back as it came.
           return p.received() ? "unknown (" + std::to_string(p.options().received_power()) + ")" : "-";
         }},
    };
    // One field per radio option, named from kRadioOptionNames, after the fixed fields.
    for (std::size_t i = 0; i < ap_layout::kOptionCount; ++i) f.push_back(option_text(i));
    f.push_back({"Firmware Version", Kind::Info, 0, 0, {},
                 [](const ConfigPageSet& p) {
                   const std::uint16_t v = p.firmware_version();
                   // The high byte is the major number and the low byte the minor: 0x0301 reads as
                   // 3.1.
                   return Json(std::to_string(v >> 8) + "." + std::to_string(v & 0xFF));
                 },
                 nullptr});
    // The rest of what the firmware page shows.
    f.push_back({"Model Number", Kind::Info, 0, 0, {},
                 [](const ConfigPageSet& p) {
                   // These report empty text until a configuration has been received.
                   return Json(p.received() ? firmware_model_name(p.received()->ap_type) : std::string());
                 },
                 nullptr});
    f.push_back({"Firmware Creation Date", Kind::Info, 0, 0, {},
                 [](const ConfigPageSet& p) {
                   return Json(p.received() ? p.received()->firmware_date : std::string());
                 },
                 nullptr});
    f.push_back({"Firmware File Name", Kind::Info, 0, 0, {},
                 [](const ConfigPageSet& p) {
                   return Json(p.received() ? p.received()->firmware_name.text : std::string());
                 },
                 nullptr});
    return f;
  }();
  return table;
}

// Exact, case-sensitive lookup; the first row with the name wins.
const Field* find_field(std::string_view name) {
  for (const Field& f : fields()) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

// Joins with ", ": {a, b, c} gives "a, b, c".
std::string join(std::span<const char* const> names) {
  std::string s;
  for (const char* n : names) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// Each part between colons must be one or two hex digits, and there must be 5 or 13 parts. getline
// drops a trailing empty part, so "aa:bb:cc:dd:ee:" counts 5 and is rejected by the last check. An
// empty text fails the count before back() is reached.
bool valid_key_text(const std::string& text) {
  std::stringstream in(text);
  int parts = 0;
  for (std::string part; std::getline(in, part, ':'); ++parts) {
    if (part.empty() || part.size() > 2) return false;
    for (char c : part) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  return (parts == 5 || parts == 13) && text.back() != ':';
}

// The type and range of a value for its field, before any page sees it.
std::string check_against(const Field& f, const Json& v, Limits limits = Limits::Page) {
  const std::string name = f.name;
  // Device limits apply only to fields that set device_high. For a choice, device_high is a text
  // length rather than a new high.
  const bool device = limits == Limits::Device && f.device_high != 0;
  const long long high = device && f.kind != Kind::Choice ? f.device_high : f.high;
  const auto wanted = [&](const char* type) {
    // A float is named on its own, since the JSON type name alone would just say number.
    const std::string given = v.is_number_float() ? "number with a fraction" : v.type_name();
    // Example: "Tx Period: expected a whole number, not a string".
    return name + ": expected " + type + ", not " + (given == "array" ? "an " : "a ") + given;
  };
  switch (f.kind) {
    case Kind::Text:
      if (!v.is_string()) return wanted("a string");
      if (static_cast<long long>(text_of(v).size()) > high) {
        return name + ": at most " + std::to_string(high) + " characters";
      }
      return {};
    case Kind::Number: {
      // null: the page holds no value (as the WEP Default Key with 128-bit
      // WEP), and the one it holds stays.
      if (v.is_null()) return {};
      if (!v.is_number_integer()) return wanted("a whole number");
      // An unsigned value too big for int64 would not come out right through number_of, so it is
      // caught before the signed comparisons.
      const bool huge = v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(high);
      if (huge || number_of(v) < f.low || number_of(v) > high) {
        return name + ": " + v.dump() + " is not between " + std::to_string(f.low) + " and " + std::to_string(high);
      }
      return {};
    }
    case Kind::Choice:
      // null keeps whatever the page holds.
      if (v.is_null()) return {};
      if (!v.is_string()) return wanted("a string");
      // With device limits, any text up to device_high characters passes, so a value the device
      // sent outside the names goes back unchanged.
      if (device && static_cast<long long>(text_of(v).size()) <= f.device_high) return {};
      if (choice_index(f.choices, text_of(v)) < 0) {
        return name + ": '" + text_of(v) + "' is not one of " + join(f.choices);
      }
      return {};
    case Kind::Address: {
      std::uint32_t a = 0;
      if (!v.is_string()) return wanted("a string");
      if (!platform::parse_ipv4(text_of(v), a)) return name + ": '" + text_of(v) + "' is not an IPv4 address";
      return {};
    }
    case Kind::Flag: return v.is_boolean() ? std::string() : wanted("true or false");
    case Kind::Key:
      if (!v.is_string()) return wanted("a string");
      if (!valid_key_text(text_of(v))) {
        return name + ": '" + text_of(v) + "' is not 5 or 13 hexadecimal bytes joined by ':'";
      }
      return {};
    // Info values are only checked to be strings; write_value returns before any check for a field
    // without a setter.
    case Kind::Info: return v.is_string() ? std::string() : wanted("a string");
  }
  return {};
}

std::string shown_text(const Field& f, const ConfigPageSet& pages, const Json& v) {
  // null shows the field's unknown text if it has one, else "-"; a string shows bare, and anything
  // else shows as JSON.
  if (v.is_null()) return f.unknown ? f.unknown(pages) : "-";
  if (v.is_string()) return text_of(v);
  return v.dump();
}

// The devices' texts are single bytes; in JSON each is the character of
// that number (U+0000 to U+00FF), so that any byte travels as valid UTF-8.
std::string bytes_as_utf8(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Two UTF-8 bytes for 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The reverse; false for a character beyond one byte.
bool utf8_as_bytes(const std::string& text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

// Every string (values and member names) of `value` through `convert`.
template <typename Convert>
bool convert_strings(Json& value, const Convert& convert) {
  if (value.is_string()) return convert(value.get_ref<std::string&>());
  if (value.is_array()) {
    for (Json& item : value) {
      if (!convert_strings(item, convert)) return false;
    }
  }
  if (value.is_object()) {
    // Member names are converted too, so the object is rebuilt under the new names; two names that
    // convert alike keep only the last member.
    Json renamed = Json::object();
    for (auto& [name, member] : value.items()) {
      std::string key = name;
      if (!convert(key) || !convert_strings(member, convert)) return false;
      renamed[key] = std::move(member);
    }
    value = std::move(renamed);
  }
  return true;
}

}  // namespace

// Only fields with a getter appear, so the passphrase and the keys never leave the pages.
Json read_configuration(const ConfigPageSet& pages) {
  Json out = Json::object();
  for (const Field& f : fields()) {
    if (f.get) out[f.name] = f.get(pages);
  }
  return out;
}

std::string readable_configuration(const ConfigPageSet& pages) {
  std::ostringstream out;
  for (const Field& f : fields()) {
    // Names are padded to 22 columns: "SSID" gets 18 spaces, then the separating one.
    if (f.get) out << std::left << std::setw(22) << f.name << " " << shown_text(f, pages, f.get(pages)) << "\n";
  }
  return out.str();
}

// A value from a saved configuration, so the wider device limits apply.
std::string check_value(const FieldValue& value) {
  const Field* f = find_field(value.name);
  if (!f) return "unknown field '" + value.name + "'";
  return check_against(*f, value.value, Limits::Device);
}

// Splits at the first '=', so the value may hold '=' itself: "SSID=a=b" sets SSID to "a=b".
std::optional<FieldValue> parse_assignment(std::string_view text, std::string& error) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    error = "'" + std::string(text) + "' is not FIELD=VALUE";
    return std::nullopt;
  }
  FieldValue out{std::string(text.substr(0, eq)), Json()};
  const std::string value(text.substr(eq + 1));
  const Field* f = find_field(out.name);
  if (!f) {
    error = "unknown field '" + out.name + "'";
    return std::nullopt;
  }
  if (!f->set) {
    error = out.name + ": read-only (the device reports it)";
    return std::nullopt;
  }
  // from_chars must take the whole text, so "12x" and "" fail. "-3" parses, then fails the range
  // check of any field whose low is 0 or more.
  if (f->kind == Kind::Number) {
    std::int64_t n = 0;
    const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || p != value.data() + value.size() || value.empty()) {
      error = out.name + ": '" + value + "' is not a whole number";
      return std::nullopt;
    }
    out.value = n;
  } else if (f->kind == Kind::Flag) {
    if (value != "true" && value != "false") {
      error = out.name + ": '" + value + "' is not true or false";
      return std::nullopt;
    }
    out.value = value == "true";
  } else {
    // Every other kind stays text: an Address, Key, Choice or Text is checked as the string given.
    out.value = value;
  }
  // Command-line values meet the page's own limits, not the device's.
  error = check_against(*f, out.value);
  if (!error.empty()) return std::nullopt;
  return out;
}

std::string json_text(Json value) {
  // Every string, member names included, becomes UTF-8 so that any byte prints in JSON; the dump
  // is indented by 2.
  convert_strings(value, [](std::string& s) {
    s = bytes_as_utf8(s);
    return true;
  });
  return value.dump(2);
}

std::optional<Json> parse_json(std::string_view text, std::string& error) {
  // Printing and the walks over a value go down one call a level.
  constexpr int kMaxDepth = 64;
  struct TooDeep {};
  Json value;
  try {
    // The callback sees each element's nesting depth, and throwing at 64 stops reading there.
    value = Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth >= kMaxDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return std::nullopt;
  } catch (const Json::parse_error& e) {
    // The position as an editor shows it: the line, and the column of the
    // character where reading stopped.
    const std::size_t at = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    const auto line_start = text.rfind('\n', at == 0 ? std::string_view::npos : at - 1);
    const auto before = text.substr(0, at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    // With no newline before it, the column is at + 1.
    const std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
    std::string why = e.what();
    // After "[json.exception.parse_error.101] parse error at line L, column C: ".
    if (const auto colon = why.find(": "); colon != std::string::npos) why = why.substr(colon + 2);
    error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why;
    return std::nullopt;
  } catch (const Json::exception& e) {
    // A number no value can hold: the reader says which, but not where.
    std::string why = e.what();
    if (const auto bracket = why.find("] "); bracket != std::string::npos) why = why.substr(bracket + 2);
    error = why;
    return std::nullopt;
  }
  std::string beyond;
  // Strings go back to the device's single bytes, and the first that cannot is named in the error.
  if (!convert_strings(value, [&beyond](std::string& s) {
        std::string bytes;
        if (!utf8_as_bytes(s, bytes)) {
          beyond = s;
          return false;
        }
        s = std::move(bytes);
        return true;
      })) {
    error = "\"" + beyond + "\" has a character beyond one byte";
    return std::nullopt;
  }
  return value;
}

std::optional<std::vector<FieldValue>> parse_configuration_text(const std::string& text, const std::string& name,
                                                                std::string& error) {
  auto parsed = parse_json(text, error);
  if (!parsed) {
    // The file name leads any JSON error.
    error = name + ": not JSON: " + error;
    return std::nullopt;
  }
  return parse_configuration(*parsed, error);
}

const Json* configuration_value(const std::vector<FieldValue>& values, std::string_view field) {
  for (const auto& v : values) {
    if (v.name == field) return &v.value;
  }
  return nullptr;
}

// Upper-cases hex digits, allowing ':', '-' or '.' between them: "00:1a-2B.3c4d5e" gives
// "001A2B3C4D5E". Any other character, or a count other than 12 digits, gives empty.
std::string mac_key(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (c != ':' && c != '-' && c != '.') {
      return {};
    }
  }
  return digits.size() == 12 ? digits : std::string();
}

// The key's pairs joined by '-' plus ".json": 001A2B3C4D5E gives "00-1A-2B-3C-4D-5E.json". A MAC
// that mac_key rejects gives just ".json".
std::string backup_file_name(std::string_view mac) {
  const std::string key = mac_key(mac);
  std::string name;
  for (std::size_t i = 0; i < key.size(); i += 2) {
    if (i > 0) name += '-';
    name += key.substr(i, 2);
  }
  return name + ".json";
}

std::optional<std::vector<FieldValue>> parse_configuration(const Json& json, std::string& error) {
  if (!json.is_object()) {
    error = std::string("the configuration must be a JSON object, not ") + json.type_name();
    return std::nullopt;
  }
  std::vector<FieldValue> out;
  for (const auto& [name, value] : json.items()) {
    // The member named by kStationsKey is not in the table and is passed over.
    if (name == kStationsKey) continue;
    FieldValue field{name, value};
    error = check_value(field);
    // Stops at the first member that fails, with error naming it; nothing is returned for the
    // others.
    if (!error.empty()) return std::nullopt;
    out.push_back(std::move(field));
  }
  return out;
}

std::string write_value(ConfigPageSet& pages, const FieldValue& value) {
  const Field* f = find_field(value.name);
  if (!f) return "unknown field '" + value.name + "'";
  // What the device reports travels in a saved configuration too, and is
  // the device's to say: apply leaves it.
  if (!f->set) return {};
  // A value as the pages hold it is no change: the device's own goes back as
  // it came, even where the page would not let a user type it.
  if (f->get && f->get(pages) == value.value) return {};
  // null leaves the page's value as it is.
  if (value.value.is_null()) return {};
  // A change made here meets the page's limits.
  std::string why = check_against(*f, value.value);
  if (why.empty()) {
    why = f->set(pages, value.value);
    if (!why.empty()) why = value.name + ": " + why;
  }
  return why;
}

Json devices_json(const std::vector<LocalConn::Row>& rows) {
  Json out = Json::array();
  for (const LocalConn::Row& r : rows) {
    std::int64_t channel = 0;
    // A channel text that does not parse leaves 0.
    std::from_chars(r.channel.data(), r.channel.data() + r.channel.size(), channel);
    out.push_back(Json{{"IP Address", r.address},
                       {"SSID", r.ssid},
                       {"Channel", channel},
                       {"MAC Address", r.mac},
                       {"Subnet Mask", r.subnet_mask},
                       {"Gateway", r.gateway}});
  }
  return out;
}

Json filters_json(const TabThree& page) {
  Json out = Json::object();
  for (int g = 0; g < kFilterGroupCount; ++g) {
    const auto group = static_cast<FilterGroup>(g);
    // One object per filter group under its list name, holding its label, whether it is enabled,
    // its limit and its entries.
    out[kFilterListNames[g]] = Json{{"label", kFilterGroups[group].label},
                                    {"enabled", page.enabled(group)},
                                    {"limit", static_cast<std::int64_t>(kFilterGroups[group].limit)},
                                    {"entries", page.entries(group)}};
  }
  return out;
}

std::string readable_stations(const TabFour& page) {
  std::ostringstream out;
  out << std::left;
  // Widths for the five station columns; the last, the connected time, ends the row unpadded.
  const int widths[] = {19, 16, 14, 17, 0};
  for (std::size_t c = 0; c < kStationColumns.size(); ++c) out << std::setw(widths[c]) << kStationColumns[c];
  out << "\n";
  for (const StationRow& r : page.rows()) {
    out << std::setw(widths[0]) << r.mac << std::setw(widths[1]) << r.address << std::setw(widths[2])
        << r.link_quality << std::setw(widths[3]) << r.signal_strength << r.connected_time << "\n";
  }
  return out.str();
}

Json stations_json(const TabFour& page) {
  Json rows = Json::array();
  for (const StationRow& r : page.rows()) {
    rows.push_back(Json{{kStationColumns[0], r.mac},
                        {kStationColumns[1], r.address},
                        {kStationColumns[2], r.link_quality},
                        {kStationColumns[3], r.signal_strength},
                        {kStationColumns[4], r.connected_time}});
  }
  return rows;
}

}  // namespace airmastctl
