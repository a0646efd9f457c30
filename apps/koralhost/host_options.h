#pragma once
// What koralhost is asked to do: the adapter's keywords (from a file and the
// command line, the line winning), where the card sits and how long it runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "apps/common/command_line.h"
#include "drivers/core/adapter/keywords.h"
#include "sim/adapter/adapter_bus.h"

namespace koralhost {

struct Options {
  std::vector<std::pair<std::string, std::string>> keywords;
  sim::AdapterBus bus = sim::AdapterBus::PcCard;
  std::uint64_t io_base = 0x300;
  std::uint32_t irq = 10;
  double seconds = 3;
  // The access point on the simulated air: its SSID (the SSID keyword's when
  // not given), channel and WEP key (the keywords' keys when not given).
  std::optional<std::string> ap_ssid;
  std::uint8_t ap_channel = 6;
  std::optional<std::string> ap_key;
  // Pings to the host behind the access point once the media connects.
  int pings = 3;
  // Where the air is captured (a pcap file with 802.11 frames).
  std::string capture;
  // The access point leaves the station's reach at this second, for two seconds.
  std::optional<double> drop_at;
};

// koralhost's command line: the one-shot run's options, bound to
// `options`. The service's command is added to it by add_serve_command.
std::unique_ptr<CLI::App> command_line(Options& options);

// What the one-shot run and the service share: Keyword=Value words, keyword
// files, the bus and the access point. Keyword names are checked against
// the driver's keyword tables and their values against the keyword's type;
// a keyword file is read as it is named, and the words win over the files.
void add_adapter_options(CLI::App& app, Options& options);

// --bus, as every program that brings up an adapter takes it.
CLI::Option* add_bus_option(CLI::App& app, sim::AdapterBus& bus);

// Keyword=Value lines; blank lines and lines starting with ';' or '#' are
// skipped. `origin` names the text in messages; the problem as text.
std::variant<std::vector<std::pair<std::string, std::string>>, std::string> parse_keyword_text(
    const std::string& text, const std::string& origin);

// One Keyword=Value with its name checked against the drivers' keyword
// tables and its value against the keyword's type; the problem as text when
// it is not one.
std::variant<std::pair<std::string, std::string>, std::string> parse_keyword(const std::string& text);

// The keyword's descriptor in any of the drivers' tables (PC Card and USB),
// or nullptr.
const core::KeywordDescriptor* find_keyword(std::string_view name);

}  // namespace koralhost
