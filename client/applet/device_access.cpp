/*
 * Adapts KORALIOC's C calls to the DeviceAccess port and gives DeviceExchange its find, open,
 * request and close lifetime. Also builds the little-endian MIB records that the pages send.
 */
#include "client/applet/device_access.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ioc/koralioc.h"

namespace applet {

std::optional<std::string> KoralIoc::find_first_match(std::string_view wanted) {
  std::array<char, kMacMatchBytes> match{};
  // At most size-1 bytes go into the zeroed buffer, so the text handed over stays terminated; a
  // longer wanted text is cut.
  std::memcpy(match.data(), wanted.data(), std::min(wanted.size(), match.size() - 1));
  if (!MacFindFirstMatch(match.data())) return std::nullopt;
  // The library writes the match into the same buffer; zeroing the last byte keeps the string
  // constructor inside it.
  match.back() = '\0';
  return std::string(match.data());
}

bool KoralIoc::find_first_match_ex(std::string& name, std::string& description, std::string& parameters) {
  std::array<char, kMacNameBytes> n{}, d{}, p{};
  std::memcpy(n.data(), name.data(), std::min(name.size(), n.size() - 1));
  std::memcpy(d.data(), description.data(), std::min(description.size(), d.size() - 1));
  // The parameters buffer starts zeroed and is filled only by the library.
  if (!MacFindFirstMatchEx(n.data(), d.data(), p.data(), 0)) return false;
  n.back() = d.back() = p.back() = '\0';
  name = n.data();
  description = d.data();
  parameters = p.data();
  return true;
}

int KoralIoc::open(const std::string& name, std::uint32_t& cookie) { return MacOpen(name.c_str(), &cookie); }

bool KoralIoc::ioctl(int handle, std::uint32_t code, std::span<std::uint8_t> buffer) {
  std::uint32_t done = 0;
  return MacIoctl(handle, code, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &done) != 0;
}

void KoralIoc::close(const std::string& name, std::uint32_t cookie, int handle) {
  MacClose(name.c_str(), cookie, handle);
}

std::uint32_t KoralIoc::last_error() const { return MacGetLastError(); }

DeviceExchange::DeviceExchange(DeviceAccess& device, std::string_view wanted_description) : device_(device) {
  if (auto name = device_.find_first_match(wanted_description)) {
    name_ = std::move(*name);
    // With no matching adapter the handle stays -1, so request returns false and close does
    // nothing.
    handle_ = device_.open(name_, cookie_);
  }
}

DeviceExchange::~DeviceExchange() { close(); }

void DeviceExchange::close() {
  if (handle_ != -1) device_.close(name_, cookie_, handle_);
  // Resetting the handle makes a second close, such as the destructor's after an explicit one, do
  // nothing.
  handle_ = -1;
}

bool DeviceExchange::request(std::uint32_t code, std::span<std::uint8_t> buffer) {
  return is_open() && device_.ioctl(handle_, code, buffer);
}

void put_u32(std::span<std::uint8_t> at, std::uint32_t value) {
  // Little-endian: 0x01020304 is stored as the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(std::span<const std::uint8_t> at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

std::vector<std::uint8_t> mib_byte_record(std::uint32_t object, std::uint8_t value) {
  const std::array<std::uint8_t, 1> data{value};
  // The byte sits in a 4-byte data field, giving 12 + 4 = 16 bytes with length 1.
  return mib_data_record(object, data, 4, 1);
}

std::vector<std::uint8_t> mib_data_record(std::uint32_t object, std::span<const std::uint8_t> data,
                                          std::size_t data_bytes, std::uint32_t length) {
  std::vector<std::uint8_t> record(kMibHeaderBytes + data_bytes, 0);
  put_u32(record, object);
  // Bytes 4 to 7, the status field, stay zero.
  put_u32(std::span(record).subspan(8), length);
  // Data longer than data_bytes is cut; shorter data leaves zero padding behind it.
  std::copy_n(data.begin(), std::min(data.size(), data_bytes), record.begin() + kMibHeaderBytes);
  return record;
}

}  // namespace applet
