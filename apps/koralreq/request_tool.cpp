/*
 * Turns command-line steps into adapter information requests and turns the answers into readable
 * text. command_line builds a CLI11 parser whose subcommand callbacks append Steps to a
 * caller-owned Plan; run_step later sends one Step through a caller-supplied Sender and formats
 * the Result it gets back. A query without a buffer, a record read and a MIB get are each sent
 * once, then resent at most once with the size the driver reported it needs, never above
 * kRetryLimit. describe_answer picks a decoding from the request identifier through shape_of and
 * falls back to a hex dump when the answer's length does not fit that decoding. Buffers are built
 * by parse_bytes from '+'-joined little-endian pieces.
 */
#include "apps/koralreq/request_tool.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <span>
#include <sstream>

#include "apps/koralhost/adapter_report.h"
#include "apps/koralhost/host_options.h"
#include "drivers/core/requests/mib_requests.h"
#include "drivers/core/requests/oids.h"
#include "drivers/usb/usb_oids.h"
#include "platform/ndis/status_names.h"

namespace koralreq {

namespace {

// send_mib writes the object at byte 0 and the value length at bytes 8 to 11, and describe_mib
// reads a status at byte 4, so the header covers at least those 12 bytes, and the value starts
// right after it.
constexpr std::size_t kMibHeader = core::kMibHeaderBytes;
// The first buffer of a query that did not say how long its buffer is, and
// the most a retry is given.
constexpr std::size_t kRetryLimit = 65536;

struct MibName {
  std::string_view name;
  std::uint32_t object;
};
// Searched both ways by mib_object_by_name and mib_object_name; a name matches regardless of case,
// and the first entry that matches wins.
constexpr MibName kMibNames[] = {
    {"dot11PrivacyOptionImplemented", core::mib::kPrivacyOptionImplemented},
    {"dot11PowerManagementMode", core::mib::kPowerManagementMode},
    {"dot11DesiredSSID", core::mib::kDesiredSsid},
    {"dot11WEPDefaultKeyIndex", core::mib::kWepDefaultKeyIndex},
    {"dot11WEPDefaultKeyValue", core::mib::kWepDefaultKeyValue},
    {"dot11PrivacyInvoked", core::mib::kPrivacyInvoked},
    {"dot11WEPDefaultKeyID", core::mib::kWepDefaultKeyId},
    {"dot11ExcludeUnencrypted", core::mib::kExcludeUnencrypted},
    {"dot11RTSThreshold", core::mib::kRtsThreshold},
    {"dot11FragmentationThreshold", core::mib::kFragmentationThreshold},
    {"dot11PHYType", core::mib::kPhyType},
    {"dot11CurrentRegDomain", core::mib::kCurrentRegDomain},
    {"dot11CurrentChannel", core::mib::kCurrentChannel},
};

// Sizes are compared first, so std::equal never reads past b. Each character pair is compared
// through tolower on unsigned char, so "DOT11CurrentChannel" matches "dot11CurrentChannel".
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Decimal, or hexadecimal after 0x or 0X: "0x1A" gives 26. A bare "0x" is too short to count as a
// prefix, so it fails on the 'x'. Empty text, trailing characters, a sign, or a value beyond 64
// bits all give nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Uppercase and zero-padded to at least digits places: hex(0xFD0A, 4) is "0xFD0A" and hex(5, 8) is
// "0x00000005". The 24 bytes hold "0x", all 16 digits of a 64-bit value and the terminator.
std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// Reads width bytes little-endian, and bytes past the end of b count as zero. For b = {0x34,
// 0x12}, le(b, 0, 4) is 0x1234.
std::uint32_t le(const Bytes& b, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width && at + i < b.size(); ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// Prints 16 bytes per line, and each new line is indented two spaces. The range is cut at
// b.size(), so a driver count larger than the buffer prints only the bytes that are there.
std::string hex_dump(const Bytes& b, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < b.size(); ++i) {
    if (i > from) out += (i - from) % 16 == 0 ? "\n  " : " ";
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b[i]);
    out += two;
  }
  return out;
}

// Stops at the first NUL byte or at the end. Printable bytes stay as they are, and any other byte
// becomes \xNN, so a byte 0x07 prints as \x07.
std::string quoted(const Bytes& b, std::size_t from, std::size_t to) {
  std::string out = "\"";
  for (std::size_t i = from; i < to && i < b.size(); ++i) {
    const char c = static_cast<char>(b[i]);
    if (c == '\0') break;
    if (std::isprint(static_cast<unsigned char>(c))) {
      out += c;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b[i]);
      out += esc;
    }
  }
  return out + "\"";
}

// Reads the six bytes from at without a bounds check. Every caller first makes sure those six
// bytes exist.
std::string address(const Bytes& b, std::size_t at) {
  char text[24];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[at], b[at + 1], b[at + 2], b[at + 3], b[at + 4],
                b[at + 5]);
  return text;
}

// The value in decimal, then in hex padded to digits places: number(300, 4) is "300 (0x012C)".
std::string number(std::uint32_t v, int digits) { return std::to_string(v) + " (" + hex(v, digits) + ")"; }

// Both drivers' identifiers by name: the PC Card's, then those only the
// USB adapter answers.
std::optional<NDIS_OID> oid_by_name(std::string_view name) {
  // The core table is asked first, so a name both drivers know resolves to the PC Card's
  // identifier. Only the USB table is searched here without regard to case.
  if (auto oid = core::oid_by_name(name)) return oid;
  for (const auto& n : usb::oid_names()) {
    if (same_text(n.name, name)) return n.oid;
  }
  return std::nullopt;
}

std::string_view oid_name(NDIS_OID oid) {
  if (const auto name = core::oid_name(oid); !name.empty()) return name;
  for (const auto& n : usb::oid_names()) {
    if (n.oid == oid) return n.name;
  }
  return {};
}

// Tries the text as given, then with "OID_" put in front, so PRIV_LINK_STATE finds
// OID_PRIV_LINK_STATE. Only after both fail is it read as a number, and a number above 32 bits is
// refused.
std::optional<NDIS_OID> oid_of(std::string_view text) {
  if (auto oid = oid_by_name(text)) return oid;
  if (auto with_prefix = oid_by_name("OID_" + std::string(text))) return with_prefix;
  if (auto n = parse_number(text); n && *n <= 0xFFFFFFFF) return static_cast<NDIS_OID>(*n);
  return std::nullopt;
}

// A code neither table names is shown as "identifier 0x…" with eight hex digits.
std::string oid_label(NDIS_OID oid) {
  const auto name = oid_name(oid);
  return (name.empty() ? std::string("identifier") : std::string(name)) + " " + hex(oid, 8);
}

struct ValueName {
  std::uint32_t value;
  std::string_view name;
};
// The values of the 802.11 and media requests, as the network interface
// defines them.
constexpr ValueName kMediaStates[] = {{0, "connected"}, {1, "disconnected"}};
constexpr ValueName kInfrastructureModes[] = {{0, "independent"}, {1, "infrastructure"}, {2, "automatic"}};
constexpr ValueName kAuthenticationModes[] = {{0, "open"}, {1, "shared"}, {2, "automatic switch"}};
constexpr ValueName kWepStates[] = {{0, "enabled"}, {1, "disabled"}, {2, "key absent"}, {3, "not supported"}};
constexpr ValueName kNetworkTypes[] = {{1, "direct sequence"}};

// Shows a value the table lists by its name with the number in brackets. Any other value, and
// every value when the span is empty, gives "unknown (7)" for 7.
std::string named(std::span<const ValueName> names, std::uint32_t v) {
  for (const auto& n : names) {
    if (n.value == v) return std::string(n.name) + " (" + std::to_string(v) + ")";
  }
  return "unknown (" + std::to_string(v) + ")";
}

// Each shape chooses one decoding in describe_answer. Raw, and any shape whose length check fails,
// ends in a hex dump.
enum class Shape {
  U8, U16, U32, Address, Addresses, Text, Record, Mib, List, Statistics, FirmwareVersion, LinkState, Named,
  CountedText, Signal, Raw
};

// Only the five identifiers that shape_of maps to Shape::Named get a table. The empty span for the
// rest makes named print "unknown".
std::span<const ValueName> value_names(NDIS_OID oid) {
  switch (oid) {
    case OID_GEN_MEDIA_CONNECT_STATUS: return kMediaStates;
    case OID_802_11_INFRASTRUCTURE_MODE: return kInfrastructureModes;
    case OID_802_11_AUTHENTICATION_MODE: return kAuthenticationModes;
    case OID_802_11_WEP_STATUS: return kWepStates;
    case OID_802_11_NETWORK_TYPE_IN_USE: return kNetworkTypes;
    default: return {};
  }
}

Shape shape_of(NDIS_OID oid) {
  switch (oid) {
    case OID_GEN_SUPPORTED_LIST: return Shape::List;
    case OID_PRIV_LINK_STATE: return Shape::LinkState;
    case OID_GEN_MEDIA_CONNECT_STATUS:
    case OID_802_11_INFRASTRUCTURE_MODE:
    case OID_802_11_AUTHENTICATION_MODE:
    case OID_802_11_WEP_STATUS:
    case OID_802_11_NETWORK_TYPE_IN_USE: return Shape::Named;
    case OID_802_11_SSID: return Shape::CountedText;
    case OID_802_11_RSSI: return Shape::Signal;
    case OID_GEN_DRIVER_VERSION:
    case OID_PRIV_TX_RATE:
    case OID_PRIV_GET_TX_RATE:
    case OID_PRIV_SET_TX_RATE:
    case OID_PRIV_CHANNEL_LIST: return Shape::U16;
    case OID_PRIV_NETWORK_TYPE:
    case OID_PRIV_GET_NETWORK_TYPE:
    case OID_PRIV_SET_NETWORK_TYPE:
    case OID_PRIV_ENCAPSULATION:
    case OID_PRIV_GET_ENCAPSULATION:
    case OID_PRIV_SET_ENCAPSULATION:
    case OID_PRIV_WEP:
    case OID_PRIV_GET_WEP:
    case OID_PRIV_SET_WEP:
    case OID_PRIV_LINK_QUALITY:
    case OID_PRIV_SIGNAL_LEVEL: return Shape::U8;
    case OID_802_3_PERMANENT_ADDRESS:
    case OID_802_3_CURRENT_ADDRESS:
    case OID_802_11_BSSID:
    case OID_PRIV_CURRENT_BSSID: return Shape::Address;
    case OID_802_3_MULTICAST_LIST: return Shape::Addresses;
    case OID_GEN_VENDOR_DESCRIPTION:
    case OID_PRIV_FIRMWARE_IDENTITY:
    case OID_PRIV_DRIVER_DATE:
    case OID_PRIV_ADAPTER_SERIAL: return Shape::Text;
    case OID_PRIV_RECORD:
    case OID_PRIV_GET_RECORD:
    case OID_PRIV_SET_RECORD: return Shape::Record;
    case OID_PRIV_MIB:
    case OID_PRIV_GET_MIB:
    case OID_PRIV_SET_MIB: return Shape::Mib;
    case OID_PRIV_STATISTICS:
    case OID_PRIV_GET_STATISTICS: return Shape::Statistics;
    case OID_PRIV_FIRMWARE_VERSION: return Shape::FirmwareVersion;
    default: break;
  }
  // The 802.11 identifiers left answer records of their own.
  if ((oid & 0xFF000000) != 0xFF000000 && (oid & 0xFF000000) != 0x0D000000) return Shape::U32;
  return Shape::Raw;
}

// Reads the answer as 32-bit counters, numbered from 0 by offset divided by four. Only nonzero
// counters are listed, and trailing bytes that do not fill a counter are skipped: with done 10,
// only counters 0 and 1 are read.
std::string describe_statistics(const Bytes& b, unsigned done) {
  std::string out;
  const std::size_t have = std::min<std::size_t>(done, b.size());
  for (std::size_t i = 0; i + 4 <= have; i += 4) {
    const std::uint32_t v = le(b, i, 4);
    if (v != 0) out += "\n  counter " + std::to_string(i / 4) + ": " + std::to_string(v);
  }
  return out.empty() ? " every counter 0" : out;
}

// The record is the header followed by the value. The object goes in little-endian at byte 0 and
// the value's length at byte 8, and the status bytes stay zero because the vector starts
// zero-filled. A set is sent once with this exact record.
Result send_mib(const Sender& send, bool as_set, std::uint32_t object, const Bytes& value) {
  Bytes record(kMibHeader);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(object >> (8 * i));
  const auto length = static_cast<std::uint32_t>(value.size());
  for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  record.insert(record.end(), value.begin(), value.end());
  if (as_set) return send(true, OID_PRIV_SET_MIB, record);
  // A get says how much it needs; the second try has room for it.
  Result r = send(false, OID_PRIV_GET_MIB, record);
  // The retry happens only when the driver asked for more than was sent and no more than
  // kRetryLimit; otherwise the first answer stands, including its BUFFER_TOO_SHORT status.
  if (r.status == NDIS_STATUS_BUFFER_TOO_SHORT && r.needed > record.size() && r.needed <= kRetryLimit) {
    record.resize(r.needed);
    r = send(false, OID_PRIV_GET_MIB, record);
  }
  return r;
}

// The counts are seen from the driver's side: for a set it read the buffer, and for a query it
// wrote into it. The needed count follows in both cases.
std::string outcome_line(const Result& r, bool as_set) {
  std::string out = platform::status_symbol(r.status) + ", " + std::to_string(r.done) + (as_set ? " read" : " written") +
                    ", " + std::to_string(r.needed) + " needed";
  return out;
}

}  // namespace

// Each '+'-separated piece is kind:value, and the bytes are appended in order. For example,
// "u16:0x0102+text:ab" gives 02 01 61 62. The first bad piece ends the parse, and its message
// comes back as the string alternative. Empty text gives an empty buffer.
std::variant<Bytes, std::string> parse_bytes(std::string_view text) {
  Bytes out;
  while (!text.empty()) {
    const auto plus = text.find('+');
    const std::string_view piece = text.substr(0, plus);
    // Drops the piece and its '+'. A trailing '+' leaves nothing, so the loop ends. A leading '+'
    // leaves an empty piece, which fails for having no kind.
    text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus + 1);
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) return "'" + std::string(piece) + "' has no kind (u8:, hex:, text:, ...)";
    const std::string_view kind = piece.substr(0, colon);
    const std::string_view value = piece.substr(colon + 1);
    // Appends width bytes of the number, least significant first, after checking it against limit.
    // So u8:256 is refused, and u32:1 gives 01 00 00 00.
    const auto put_le = [&](std::size_t width, std::uint64_t limit) -> std::optional<std::string> {
      const auto n = parse_number(value);
      if (!n || *n > limit) return "'" + std::string(piece) + "' is no " + std::string(kind) + " number";
      for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(*n >> (8 * i)));
      return std::nullopt;
    };
    std::optional<std::string> error;
    if (kind == "u8") {
      error = put_le(1, 0xFF);
    } else if (kind == "u16") {
      error = put_le(2, 0xFFFF);
    } else if (kind == "u32") {
      error = put_le(4, 0xFFFFFFFF);
    } else if (kind == "zero") {
      const auto n = parse_number(value);
      // Zero filler is capped at kRetryLimit bytes, the same cap a driver's reported need gets.
      if (!n || *n > kRetryLimit) return "'" + std::string(piece) + "' is no byte count";
      out.insert(out.end(), static_cast<std::size_t>(*n), 0);
    } else if (kind == "text") {
      // The characters go in as raw bytes, with no terminator added.
      out.insert(out.end(), value.begin(), value.end());
    } else if (kind == "hex" || kind == "mac") {
      std::string digits;
      for (char c : value) {
        if (kind == "mac" && (c == ':' || c == '-')) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return "'" + std::string(piece) + "' holds a non-hex digit";
        digits += c;
      }
      if (digits.size() % 2 != 0) return "'" + std::string(piece) + "' has an odd number of digits";
      if (kind == "mac" && digits.size() != 12) return "'" + std::string(piece) + "' is no 6-byte address";
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
      }
    } else {
      return "'" + std::string(kind) + "' is no kind of value";
    }
    if (error) return *error;
  }
  return out;
}

namespace {

// A value found wrong while the command line is parsed: the parser reports it.
template <typename T>
T checked(std::variant<T, std::string> parsed) {
  // Throwing CLI::ValidationError inside an option or subcommand callback lets CLI11 report the
  // message as a usage error.
  if (auto* problem = std::get_if<std::string>(&parsed)) throw CLI::ValidationError(*problem);
  return std::get<T>(std::move(parsed));
}

// The buffer of a step, when one follows its name: a word holding ':' is
// one, anything else begins the next step.
CLI::Option* add_buffer(CLI::App& step, const char* name, const char* description) {
  // The check refuses any word without ':'. Since validate_positionals is on, the refused word is
  // not consumed here and is left for the parent to match as the next step.
  return step.add_option(name)
      ->description(description)
      ->check(CLI::Validator(
          [](std::string& word) { return word.find(':') == std::string::npos ? "no buffer" : std::string(); }, "",
          "BUFFER"));
}

}  // namespace

// Every callback keeps a reference to plan, so plan must outlive parsing of the returned app.
// Steps are added to plan.steps as their subcommands are parsed.
std::unique_ptr<CLI::App> command_line(Plan& plan) {
  auto app = koral_cli::make_app(
      "koralreq",
      "Brings up a simulated adapter from the keywords (a PC Card under KORALNDS,\n"
      "or with --bus usb a USB adapter under KORALUSB), sends the steps' requests\n"
      "in order and shows what each answered. With --adapter the requests go\n"
      "through KORALIOC to the adapter NAME of a running driver host (koralhost\n"
      "serve), as the client utilities send them: every one as a query, which the\n"
      "driver hands on to its set handler when it is a set.");
  // trigger_on_parse runs the function for each -k as soon as it is read, and TakeAll keeps every
  // occurrence. A malformed keyword therefore stops the parse at that word.
  app->add_option_function<std::string>(
         "-k,--keyword",
         // Checked as the driver host checks them: a name the driver does
         // not know would be dropped unread.
         [&plan](const std::string& text) { plan.keywords.push_back(checked(koralhost::parse_keyword(text))); },
         "A keyword of the driver (repeatable), checked as koralhost checks them")
      ->type_name("NAME=VALUE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->trigger_on_parse();
  koralhost::add_bus_option(*app, plan.bus);
  app->add_option_function<std::string>(
         "-a,--adapter",
         [&plan](const std::string& name) {
           // An empty --adapter is refused here, so a set plan.adapter always names something.
           if (name.empty()) throw CLI::ValidationError("--adapter wants an adapter name, e.g. 0000");
           plan.adapter = name;
         },
         "The adapter NAME of a running driver host")
      ->type_name("NAME");
  // Options may stand between the steps; every step runs as it was given,
  // and a step may be given again.
  app->fallthrough();
  app->immediate_callback();
  // This makes positional validators decide whether a word is taken at all. Without it, the BUFFER
  // check would reject a following step's name instead of passing it on.
  app->validate_positionals();

  // query and set share one builder. set only chooses the step kind and what an omitted buffer
  // becomes.
  for (const char* kind : {"query", "set"}) {
    const bool set = std::string_view(kind) == "set";
    auto* step = app->add_subcommand(kind, set ? "A set (an empty buffer when none is given)"
                                               : "A query; without a buffer it is sized from the answer");
    auto* name = step->add_option("NAME")
                     ->description("A request name (OID_PRIV_LINK_STATE, PRIV_LINK_STATE) or its code")
                     ->required();
    auto* buffer = add_buffer(*step, "BUFFER", "The buffer");
    step->callback([&plan, set, name, buffer] {
      const auto text = name->as<std::string>();
      const auto oid = oid_of(text);
      if (!oid) throw CLI::ValidationError("'" + text + "' names no request");
      // A set given no buffer gets an empty one. A query given none keeps no buffer, which is what
      // tells run_step to size the buffer from the driver's answer.
      Step s(set ? Step::Kind::Set : Step::Kind::Query, *oid);
      if (buffer->count() > 0)
        s.buffer = checked(parse_bytes(buffer->as<std::string>()));
      else if (set)
        s.buffer = Bytes{};
      plan.steps.push_back(std::move(s));
    });
  }
  auto* mib = app->add_subcommand("mib", "MIB get, or MIB set with a value");
  auto* object = mib->add_option("OBJECT")->description("A MIB name (dot11DesiredSSID) or its number")->required();
  auto* value = add_buffer(*mib, "VALUE", "The value to set");
  mib->callback([&plan, object, value] {
    const auto text = object->as<std::string>();
    // A known MIB name is tried first, then a number of at most 32 bits, so both
    // dot11CurrentChannel and its code are accepted.
    auto number = mib_object_by_name(text);
    if (!number) {
      if (auto n = parse_number(text); n && *n <= 0xFFFFFFFF) number = static_cast<std::uint32_t>(*n);
    }
    if (!number) throw CLI::ValidationError("'" + text + "' names no MIB object");
    Step s(Step::Kind::Mib);
    s.object = *number;
    // Giving a VALUE is what makes this a set in run_step, even an empty one such as "hex:".
    // Without a VALUE it is a get.
    if (value->count() > 0) s.buffer = checked(parse_bytes(value->as<std::string>()));
    plan.steps.push_back(std::move(s));
  });
  auto* record = app->add_subcommand("record", "The configuration record, e.g. record 0xFD0A");
  auto* id = record->add_option("ID")->description("A record id")->required();
  record->callback([&plan, id] {
    const auto n = parse_number(id->as<std::string>());
    // The id must fit in 16 bits, since run_step sends it as two bytes.
    if (!n || *n > 0xFFFF) throw CLI::ValidationError("record wants a record id such as 0xFD0A");
    Step s(Step::Kind::Record);
    s.record = static_cast<std::uint16_t>(*n);
    plan.steps.push_back(std::move(s));
  });
  app->add_subcommand("list", "The request names and codes")->callback([&plan] {
    plan.steps.push_back(Step(Step::Kind::List));
  });

  // Runs after all steps are parsed. A plan with no steps is refused, and so is mixing --adapter
  // with --keyword.
  app->callback([&plan] {
    if (plan.steps.empty()) throw CLI::ValidationError("nothing to do: give a step (query, set, mib, record, list)");
    if (plan.adapter && !plan.keywords.empty()) {
      throw CLI::ValidationError(
          "--keyword is for the tool's own adapter; a running host's adapter takes its keywords from the registry");
    }
  });
  app->footer(
      "Steps, one or more, run in order: query NAME [BUFFER], set NAME [BUFFER],\n"
      "mib OBJECT [VALUE], record ID, list (koralreq STEP --help says more).\n"
      "BUFFER and VALUE: pieces joined by '+': u8:N u16:N u32:N hex:0A0B text:abc\n"
      "mac:02:11:22:33:44:55 zero:N\n"
      "The 802.11 requests (OID_802_11_SSID, ...) are the USB adapter's; 'list' names\n"
      "every request.\n"
      "Exit status: 0 every request succeeded, 1 a request failed or the adapter\n"
      "could not be reached, 2 usage.");
  return app;
}

// The layout is a 16-bit length at byte 0, the record id at byte 2, then 16-bit words from byte 4.
// For bytes 02 00 0A FD 34 12 with done 6, it gives "record 0xFD0A, length 2: 0x1234". The length
// is printed as given and does not limit the words.
std::string describe_record(const Bytes& b, unsigned done) {
  if (done < 4 || b.size() < 4) return "no record";
  const std::uint16_t length = static_cast<std::uint16_t>(le(b, 0, 2));
  std::string out = "record " + hex(le(b, 2, 2), 4) + ", length " + std::to_string(length) + ":";
  // A driver may claim more than the buffer holds: read only what is there.
  const std::size_t have = std::min<std::size_t>(done, b.size());
  for (std::size_t at = 4; at + 2 <= have; at += 2) out += " " + hex(le(b, at, 2), 4);
  return out;
}

// The object name, or its hex code, and the status are read from the header even when the driver
// wrote nothing more. Callers pass done 0 for a failed request.
std::string describe_mib(const Bytes& b, unsigned done) {
  if (b.size() < kMibHeader) return "no MIB record";
  const std::uint32_t object = le(b, 0, 4);
  const auto name = mib_object_name(object);
  std::string out = (name.empty() ? hex(object, 8) : std::string(name)) + ", status " + std::to_string(le(b, 4, 4));
  if (done <= kMibHeader) return out;
  // The length field is clamped to what the driver wrote past the header. A field of 6 with only 4
  // value bytes written shows 4 bytes.
  const std::size_t length = std::min<std::size_t>(le(b, 8, 4), done - kMibHeader);
  out += ", " + std::to_string(length) + " bytes: ";
  const std::size_t end = kMibHeader + length;
  if (object == core::mib::kDesiredSsid) return out + quoted(b, kMibHeader, end);
  // A 1-, 2- or 4-byte value is shown as a number with 2, 4 or 8 hex digits. The desired SSID is
  // shown quoted, and any other length as a hex dump.
  if (length == 1 || length == 2 || length == 4) return out + number(le(b, kMibHeader, length), 2 * static_cast<int>(length));
  return out + hex_dump(b, kMibHeader, end);
}

std::optional<std::uint32_t> mib_object_by_name(std::string_view name) {
  for (const auto& m : kMibNames) {
    if (same_text(m.name, name)) return m.object;
  }
  return std::nullopt;
}

std::string_view mib_object_name(std::uint32_t object) {
  for (const auto& m : kMibNames) {
    if (m.object == object) return m.name;
  }
  return {};
}

// A shape whose length check fails breaks out to the hex dump of the done bytes. U8, U16,
// LinkState and FirmwareVersion check no length, and le fills missing bytes with zeros.
std::string describe_answer(NDIS_OID oid, const Bytes& b, unsigned done) {
  if (done == 0) return "no data";
  switch (shape_of(oid)) {
    case Shape::U8: return number(le(b, 0, 1), 2);
    case Shape::U16: return number(le(b, 0, 2), 4);
    case Shape::U32:
      if (done != 4) break;
      return number(le(b, 0, 4), 8);
    case Shape::Address:
      if (done != 6 || b.size() < 6) break;
      return address(b, 0);
    case Shape::Addresses: {
      // A driver may claim more than the buffer holds: read only what is there.
      const std::size_t have = std::min<std::size_t>(done, b.size());
      std::string out = std::to_string(have / 6) + " addresses:";
      for (std::size_t at = 0; at + 6 <= have; at += 6) out += " " + address(b, at);
      return out;
    }
    case Shape::Text: return quoted(b, 0, done);
    case Shape::Record: return describe_record(b, done);
    case Shape::Mib: return describe_mib(b, done);
    case Shape::Statistics: return "statistics:" + describe_statistics(b, done);
    case Shape::LinkState: return koralhost::link_state_name(static_cast<std::uint16_t>(le(b, 0, 2)));
    case Shape::Named:
      if (done != 4) break;
      return named(value_names(oid), le(b, 0, 4));
    case Shape::CountedText: {
      if (done < 4) break;
      // The first four bytes count the text's length, clamped to the bytes that follow. So a count
      // of 32 with done 10 shows at most six characters.
      const std::size_t length = std::min<std::size_t>(le(b, 0, 4), done - 4);
      return quoted(b, 4, 4 + length);
    }
    case Shape::Signal:
      if (done != 4) break;
      // The 32 bits are read as signed, so bytes C4 FF FF FF give -60 dBm.
      return std::to_string(static_cast<std::int32_t>(le(b, 0, 4))) + " dBm";
    case Shape::FirmwareVersion: {
      const std::uint32_t v = le(b, 0, 4);
      char text[48];
      std::snprintf(text, sizeof text, "%u.%02u.%02u.%02u", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24);
      return text + std::string(" (") + hex(v, 8) + ")";
    }
    case Shape::List: {
      // The list is read as 32-bit identifiers, each labelled with its name when either table
      // knows it. Bytes beyond the last full identifier are skipped.
      const std::size_t have = std::min<std::size_t>(done, b.size());
      std::string out = std::to_string(have / 4) + " identifiers:";
      for (std::size_t at = 0; at + 4 <= have; at += 4) out += "\n  " + oid_label(le(b, at, 4));
      return out;
    }
    case Shape::Raw: break;
  }
  return hex_dump(b, 0, done);
}

StepReport run_step(const Step& step, const Sender& send) {
  // A step counts as failed for any status other than success. The List step builds its report
  // directly, so it never fails.
  const auto report = [](std::string text, const Result& r) {
    return StepReport{std::move(text), r.status != NDIS_STATUS_SUCCESS};
  };
  switch (step.kind) {
    case Step::Kind::List: {
      std::string out;
      for (const auto& n : core::oid_names()) out += hex(n.oid, 8) + "  " + std::string(n.name) + "\n";
      out += "USB adapter only:\n";
      for (const auto& n : usb::oid_names()) out += hex(n.oid, 8) + "  " + std::string(n.name) + "\n";
      return {out};
    }
    case Step::Kind::Record: {
      // The first two bytes are left zero, where describe_record later reads the length. The id
      // follows little-endian, and the request is padded to 256 bytes so a short record needs no
      // retry.
      Bytes request{0, 0, static_cast<std::uint8_t>(step.record), static_cast<std::uint8_t>(step.record >> 8)};
      request.resize(256);
      Result r = send(false, OID_PRIV_GET_RECORD, request);
      if (r.status == NDIS_STATUS_BUFFER_TOO_SHORT && r.needed > request.size() && r.needed <= kRetryLimit) {
        request.resize(r.needed);
        r = send(false, OID_PRIV_GET_RECORD, request);
      }
      std::string out = "record " + hex(step.record, 4) + ": " + outcome_line(r, false) + "\n";
      if (r.status == NDIS_STATUS_SUCCESS) out += "  " + describe_record(r.bytes, r.done) + "\n";
      return report(out, r);
    }
    case Step::Kind::Mib: {
      const bool as_set = step.buffer.has_value();
      const Result r = send_mib(send, as_set, step.object, step.buffer.value_or(Bytes{}));
      const auto name = mib_object_name(step.object);
      std::string out = std::string(as_set ? "MIB set " : "MIB get ") +
                        (name.empty() ? hex(step.object, 8) : std::string(name)) + ": " + outcome_line(r, as_set) +
                        "\n";
      // The header is described even for a failed request, with done forced to 0, so the object
      // and status are still shown.
      out += "  " + describe_mib(r.bytes, r.status == NDIS_STATUS_SUCCESS ? r.done : 0) + "\n";
      return report(out, r);
    }
    case Step::Kind::Query:
    case Step::Kind::Set: break;
  }

  const bool as_set = step.kind == Step::Kind::Set;
  Result r;
  if (step.buffer) {
    r = send(as_set, step.oid, *step.buffer);
  } else {
    // Asked without a buffer: the answer's own size says how big one to send.
    r = send(false, step.oid, Bytes{});
    if (r.status == NDIS_STATUS_BUFFER_TOO_SHORT && r.needed > 0 && r.needed <= kRetryLimit) {
      r = send(false, step.oid, Bytes(r.needed));
    }
  }
  std::string out = std::string(as_set ? "set " : "query ") + oid_label(step.oid) + ": " + outcome_line(r, as_set) +
                    "\n";
  // Only a successful query has its answer decoded. A set shows only its outcome line.
  if (!as_set && r.status == NDIS_STATUS_SUCCESS) out += "  " + describe_answer(step.oid, r.bytes, r.done) + "\n";
  return report(out, r);
}

}  // namespace koralreq
