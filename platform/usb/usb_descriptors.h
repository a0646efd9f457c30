#pragma once
// The standard USB configuration descriptor as bytes: a configuration
// descriptor followed by its interfaces, each followed by its endpoints.
// A device model emits it; a driver reads it from the bus and parses it.
// parse() checks every length before it reads a field and gives nullopt for a
// set of descriptors that does not hold together.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

enum class UsbTransferType : std::uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

constexpr std::uint8_t kUsbDescriptorConfiguration = 2;
constexpr std::uint8_t kUsbDescriptorInterface = 4;
constexpr std::uint8_t kUsbDescriptorEndpoint = 5;
constexpr std::uint8_t kUsbEndpointIn = 0x80;

struct UsbEndpointDescriptor {
  std::uint8_t address = 0;  // bit 7 set: IN
  UsbTransferType type = UsbTransferType::Bulk;
  std::uint16_t max_packet = 64;
  std::uint8_t interval = 0;

  bool is_in() const { return (address & kUsbEndpointIn) != 0; }
};

struct UsbInterfaceDescriptor {
  std::uint8_t number = 0;
  std::uint8_t alternate = 0;
  std::uint8_t interface_class = 0xFF;
  std::uint8_t subclass = 0;
  std::uint8_t protocol = 0;
  std::vector<UsbEndpointDescriptor> endpoints;
};

struct UsbConfigurationDescriptor {
  static constexpr std::size_t kHeaderBytes = 9;
  static constexpr std::size_t kInterfaceBytes = 9;
  static constexpr std::size_t kEndpointBytes = 7;

  std::uint8_t value = 1;
  std::uint8_t attributes = 0x80;
  std::uint8_t max_power = 50;  // in 2 mA units
  std::vector<UsbInterfaceDescriptor> interfaces;

  std::vector<std::uint8_t> emit() const;
  static std::optional<UsbConfigurationDescriptor> parse(std::span<const std::uint8_t> bytes);
  // The total length a configuration descriptor announces (bytes 2-3), or 0
  // when `bytes` is too short to say.
  static std::uint16_t total_length(std::span<const std::uint8_t> bytes);
};

}  // namespace platform
