/*
 * Keeps each service's state as a one-line file named after the service in the runtime folder's
 * services sub-folder. query_service_state only reads, through runtime_dir(), so a missing folder
 * reads as no service. set_service_state goes through private_runtime_dir(), which creates and
 * checks the folder, and then writes the state's name or removes the file. A reader accepts either
 * the name or the number; the writer writes the name.
 */
#include "platform/system/service_status.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/system/runtime_dir.h"

namespace platform {
namespace {

// Listed in enum order, so index i names state i + 1; parse_state and set_service_state both rely
// on that offset.
constexpr std::array<std::string_view, 7> kStateNames = {"STOPPED",          "START_PENDING", "STOP_PENDING",
                                                         "RUNNING",          "CONTINUE_PENDING",
                                                         "PAUSE_PENDING",    "PAUSED"};

// Service names are single words; anything that could leave the folder is
// no service.
bool usable_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

std::optional<std::uint32_t> parse_state(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  text.erase(0, start);
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Accepts the enum's own spelling: " service_running\n" is trimmed and uppercased to
  // "SERVICE_RUNNING", loses its prefix, and matches index 3, which gives 4.
  if (text.rfind("SERVICE_", 0) == 0) text.erase(0, 8);
  for (std::size_t i = 0; i < kStateNames.size(); ++i)
    if (text == kStateNames[i]) return static_cast<std::uint32_t>(i + 1);
  // A single digit from 1 to 7 is taken as the number; "8" or an empty line gives nullopt.
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '7') return static_cast<std::uint32_t>(text[0] - '0');
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> query_service_state(std::string_view name) {
  if (!usable_name(name)) return std::nullopt;
  std::ifstream in(runtime_dir() / "services" / std::string(name));
  if (!in) return std::nullopt;
  std::string text;
  std::getline(in, text);
  return parse_state(text);
}

bool set_service_state(std::string_view name, std::optional<std::uint32_t> state) {
  if (!usable_name(name)) return false;
  const auto file = private_runtime_dir("services") / std::string(name);
  if (!state) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return !ec;
  }
  // Zero, or anything past 7, would index outside kStateNames.
  if (*state < 1 || *state > kStateNames.size()) return false;
  std::ofstream out(file, std::ios::trunc);
  out << kStateNames[*state - 1] << "\n";
  return static_cast<bool>(out.flush());
}

}  // namespace platform
