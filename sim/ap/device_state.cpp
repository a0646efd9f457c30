#include "sim/ap/device_state.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace sim {

std::map<std::string, ConfigRecord> read_device_state(const std::string& path) {
  std::map<std::string, ConfigRecord> out;
  std::ifstream in(path);
  std::string address, hex;
  while (in >> address >> hex) {
    if (hex.size() != 2 * kRecordSize) continue;
    ConfigRecord record{};
    bool ok = true;
    for (std::size_t i = 0; i < record.size() && ok; ++i) {
      const char* first = hex.data() + 2 * i;
      ok = std::from_chars(first, first + 2, record[i], 16).ptr == first + 2;
    }
    if (ok && record_fault(record).empty()) out[address] = record;
  }
  return out;
}

bool write_device_state(const std::string& path, const DeviceState& devices, std::string* error) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [address, record] : devices) {
      std::string line = address + ' ';
      for (std::uint8_t b : record) {
        line += kHex[b >> 4];
        line += kHex[b & 0xF];
      }
      out << line << '\n';
    }
    out.flush();
    if (!out) {
      if (error != nullptr) *error = "cannot write " + temporary;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    if (error != nullptr) *error = "cannot write " + path + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace sim
