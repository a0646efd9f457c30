/*
 * Turns a configuration descriptor tree into the standard little-endian byte layout and back.
 * emit() writes the header with a zero total length, appends each interface followed by its
 * endpoints, and fills in the total last. parse() walks length-prefixed descriptors, attaches each
 * endpoint to the latest interface, and checks the counts that the header and each interface
 * announce against what it found. total_length() lets a reader learn how many bytes to fetch after
 * reading only the first four.
 */
#include "platform/usb/usb_descriptors.h"

namespace platform {

namespace {

// Low byte first, as USB multi-byte fields are laid out: 0x0040 is pushed as 0x40 then 0x00.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The caller must make sure at + 1 is inside b; parse only calls it after its length checks.
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> UsbConfigurationDescriptor::emit() const {
  std::vector<std::uint8_t> b = {kHeaderBytes, kUsbDescriptorConfiguration, 0, 0,
                                 static_cast<std::uint8_t>(interfaces.size()), value, 0, attributes, max_power};
  for (const UsbInterfaceDescriptor& i : interfaces) {
    b.insert(b.end(), {kInterfaceBytes, kUsbDescriptorInterface, i.number, i.alternate,
                       static_cast<std::uint8_t>(i.endpoints.size()), i.interface_class, i.subclass, i.protocol, 0});
    for (const UsbEndpointDescriptor& e : i.endpoints) {
      b.insert(b.end(), {kEndpointBytes, kUsbDescriptorEndpoint, e.address, static_cast<std::uint8_t>(e.type)});
      put16(b, e.max_packet);
      b.push_back(e.interval);
    }
  }
  // The total is known only once every interface and endpoint is appended. For example, one
  // interface with two endpoints gives 9 + 9 + 2 * 7 = 32 bytes.
  b[2] = static_cast<std::uint8_t>(b.size());
  b[3] = static_cast<std::uint8_t>(b.size() >> 8);
  return b;
}

std::uint16_t UsbConfigurationDescriptor::total_length(std::span<const std::uint8_t> bytes) {
  // Only the type and total-length fields are needed, so four bytes are enough here, where parse
  // needs the full nine-byte header.
  if (bytes.size() < 4 || bytes[1] != kUsbDescriptorConfiguration) return 0;
  return get16(bytes, 2);
}

std::optional<UsbConfigurationDescriptor> UsbConfigurationDescriptor::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes || bytes[0] < kHeaderBytes || bytes[1] != kUsbDescriptorConfiguration) {
    return std::nullopt;
  }
  const std::size_t total = get16(bytes, 2);
  // Bytes past the announced total are ignored. Fewer bytes than the total, such as a 9-byte read
  // of a 32-byte descriptor, reject the whole set.
  if (total < kHeaderBytes || total > bytes.size()) return std::nullopt;
  bytes = bytes.first(total);
  UsbConfigurationDescriptor c;
  c.value = bytes[5];
  c.attributes = bytes[7];
  c.max_power = bytes[8];
  const std::size_t announced = bytes[4];
  std::vector<std::size_t> announced_endpoints;
  // Descriptors follow one another, each with its own length; unknown kinds
  // (class-specific ones) are skipped.
  std::size_t at = bytes[0];
  while (at < total) {
    if (total - at < 2) return std::nullopt;
    const std::size_t length = bytes[at];
    const std::uint8_t kind = bytes[at + 1];
    // A length under 2 would never advance `at`, and one running past the total would read beyond
    // the descriptor, so either rejects the set.
    if (length < 2 || length > total - at) return std::nullopt;
    if (kind == kUsbDescriptorInterface) {
      if (length < kInterfaceBytes) return std::nullopt;
      UsbInterfaceDescriptor i;
      i.number = bytes[at + 2];
      i.alternate = bytes[at + 3];
      i.interface_class = bytes[at + 5];
      i.subclass = bytes[at + 6];
      i.protocol = bytes[at + 7];
      c.interfaces.push_back(i);
      announced_endpoints.push_back(bytes[at + 4]);
    } else if (kind == kUsbDescriptorEndpoint) {
      // An endpoint that comes before any interface has nothing to belong to.
      if (length < kEndpointBytes || c.interfaces.empty()) return std::nullopt;
      UsbEndpointDescriptor e;
      e.address = bytes[at + 2];
      // Only the low two bits carry the transfer type; any higher bits are dropped.
      e.type = static_cast<UsbTransferType>(bytes[at + 3] & 0x03);
      e.max_packet = get16(bytes, at + 4);
      e.interval = bytes[at + 6];
      c.interfaces.back().endpoints.push_back(e);
    }
    at += length;
  }
  // interfaces and announced_endpoints grow together, so indexing both by i stays in range.
  if (c.interfaces.size() != announced) return std::nullopt;
  for (std::size_t i = 0; i < c.interfaces.size(); ++i) {
    if (c.interfaces[i].endpoints.size() != announced_endpoints[i]) return std::nullopt;
  }
  return c;
}

}  // namespace platform
