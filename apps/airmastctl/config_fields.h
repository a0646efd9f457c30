#pragma once
// The configuration as a person reads and writes it from the shell: every
// value of the pages under the name its label carries, typed (numbers,
// booleans, the texts of the lists, dotted addresses). Reading takes the
// pages' values; writing goes through the pages' own setters and checks.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airmast/pages/config_page_set.h"
#include "airmast/session/local_conn.h"

namespace airmastctl {

// JSON whose objects keep their members in the order written or read.
using Json = nlohmann::ordered_json;

// JSON as the shell prints it: two spaces a level, one member a line. The
// devices' texts are single bytes; each travels as the character of that
// number (U+0000 to U+00FF).
std::string json_text(Json value);
// One JSON value, its texts back as the bytes they stand for; nothing, with
// `error` naming the line and column where reading stopped, when the text
// is not JSON (or carries a character beyond one byte).
std::optional<Json> parse_json(std::string_view text, std::string& error);

struct FieldValue {
  std::string name;
  Json value;
};

// Every field with a value to show, in page order. The passphrase and the
// keys are never shown, as on the page.
Json read_configuration(const airmast::ConfigPageSet& pages);
// "Name   value" lines.
std::string readable_configuration(const airmast::ConfigPageSet& pages);

// A value checked against its field alone (known name, right type, within
// range): empty, or the message naming the field.
std::string check_value(const FieldValue& field);
// FIELD=VALUE from the command line, typed by the field's kind.
std::optional<FieldValue> parse_assignment(std::string_view text, std::string& error);
// A backup keeps the device's station list beside its configuration under
// this name; applying the file passes over it.
inline constexpr const char* kStationsKey = "Stations";

// A whole configuration as `config --json` writes it.
std::optional<std::vector<FieldValue>> parse_configuration(const Json& json, std::string& error);
// The same from a file's text; `name` names it in the error.
std::optional<std::vector<FieldValue>> parse_configuration_text(const std::string& text, const std::string& name,
                                                                std::string& error);
// The value of `field` in a parsed configuration, or nothing.
const Json* configuration_value(const std::vector<FieldValue>& values, std::string_view field);

// A MAC address in any of its spellings as its twelve hexadecimal digits in
// capitals, or empty when it is none.
std::string mac_key(std::string_view text);
// The name of a device's backup file: "00-0A-FF-1B-2C-3D.json".
std::string backup_file_name(std::string_view mac);

// Writes `field` into the pages; empty, or the message naming the field.
std::string write_value(airmast::ConfigPageSet& pages, const FieldValue& field);

// The devices that answered a search as JSON rows (the channel a number).
Json devices_json(const std::vector<airmast::LocalConn::Row>& rows);
// The four MAC filter lists as JSON, under the names the command line gives
// them: each with its label, whether it is used, its limit and its entries.
Json filters_json(const airmast::TabThree& page);

// The station list as a table, or as JSON rows.
std::string readable_stations(const airmast::TabFour& page);
Json stations_json(const airmast::TabFour& page);

}  // namespace airmastctl
