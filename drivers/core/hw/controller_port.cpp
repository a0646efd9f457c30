#include "drivers/core/hw/controller_port.h"

#include <algorithm>
#include <vector>

namespace core {

std::optional<Record> ControllerPort::get_record(std::uint16_t id) {
  // Large enough for any record the firmware keeps; a record that does not
  // fit is treated like one that cannot be read.
  std::vector<std::uint8_t> buffer(4096);
  const RecordReadResult r = read_record(id, buffer);
  if (!r.ok) return std::nullopt;
  return Record::parse(std::span<const std::uint8_t>(buffer).first(r.size));
}

bool ControllerPort::put_record(const Record& record) {
  const std::vector<std::uint8_t> bytes = record.emit();
  return write_record(bytes);
}

bool ControllerPort::nonvolatile_write(std::uint32_t address, std::span<const std::uint8_t> data,
                                       const DownloadBuffer& download) {
  if (data.size() > 0xFFFF) return false;
  if (!command(commands::program_enable(address, static_cast<std::uint16_t>(data.size() / 2 * 2)))) return false;
  if (!write_memory(download.address(), data)) return false;
  return command(commands::program_commit());
}

ConfigMemoryLayout ControllerPort::config_memory_layout() {
  auto layout = get_record(rid::kMemoryLayout);
  if (layout && layout->data.size() >= 3 && layout->data[2] == 1) {
    return {kConfigMemorySplitRead, kConfigMemorySplitWrite};
  }
  return {};
}

bool ControllerPort::config_memory_read(std::span<std::uint8_t> out) {
  const ConfigMemoryLayout layout = config_memory_layout();
  const std::size_t bytes = std::min(out.size(), kConfigMemoryMaxBytes) / 2 * 2;
  if (!open_memory()) return false;
  const bool read = read_memory(layout.read_address, out.first(bytes));
  const bool closed = close_memory();
  return read && closed;
}

bool ControllerPort::config_memory_write(std::span<const std::uint8_t> data, const DownloadBuffer& download) {
  const ConfigMemoryLayout layout = config_memory_layout();
  const auto bytes = data.first(std::min(data.size(), kConfigMemoryMaxBytes));
  if (!command(commands::initialise(cmd::kTimeoutInitialiseAroundProgram))) return false;
  // Once memory is open it is closed and the controller initialised again
  // whatever the write did, so that a failed write leaves nothing open.
  bool ok = open_memory();
  if (ok) ok = nonvolatile_write(layout.write_address, bytes, download);
  const bool closed = close_memory();
  const bool reinitialised = command(commands::initialise(cmd::kTimeoutInitialiseAroundProgram));
  return ok && closed && reinitialised;
}

}  // namespace core
