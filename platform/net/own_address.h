#pragma once
// The PC's own IPv4 address as the manager announces it in its requests:
// the first IPv4 address of the host's name. A machine with several
// addresses (or a test on loopback) names the one to use in the environment
// variable KORAL_OWN_ADDRESS.

#include <string>

namespace platform {

class OwnAddress {
 public:
  virtual ~OwnAddress() = default;
  // Dotted text, or empty when it cannot be found.
  virtual std::string lookup() const = 0;
};

class HostOwnAddress final : public OwnAddress {
 public:
  std::string lookup() const override;
};

class FixedOwnAddress final : public OwnAddress {
 public:
  explicit FixedOwnAddress(std::string address) : address_(std::move(address)) {}
  std::string lookup() const override { return address_; }

 private:
  std::string address_;
};

}  // namespace platform
