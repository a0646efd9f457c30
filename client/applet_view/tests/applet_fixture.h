/*
 * Builds the applet context the page models run in for tests. It combines a registry file in a
 * scratch directory behind RegistryHelpers, a ScriptedDriver as the device, a recording message
 * box, the virtual loop and landscape orientation. The helpers read and write values under the
 * adapter's Parameters key, so a test can seed the registry before a page loads and check what
 * Apply wrote. The driver answers ioctls from its tables and logs each one for later checks
 * through requests().
 */
#pragma once
// What the page windows are tested against: the page models of the applet
// over a registry of the test's own and a scripted driver, on the virtual
// clock (an apply's settling wait costs nothing), with message boxes kept.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/applet/device_access.h"
#include "client/applet/page_model.h"
#include "client/common/registry_helpers.h"
#include "client/common/resources.h"
#include "drivers/core/oids.h"
#include "platform/loop/loop.h"
#include "platform/registry/registry.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box.h"

namespace applet_view_testing {

// The key used by the fixture's registry helpers, the identity and the driver's
// find_first_match_ex.
inline constexpr const char* kParameters =
    "System\\CurrentControlSet\\Services\\Class\\Net\\0000\\Parameters";

// A driver that answers from a table and keeps every request it was sent.
class ScriptedDriver final : public applet::DeviceAccess {
 public:
  struct Request {
    std::uint32_t code;
    std::vector<std::uint8_t> bytes;
  };

  // When false, both lookups fail and open() returns -1.
  bool present = true;
  // Reply bytes by request code. A reply shorter than the caller's buffer fills only its start; a
  // longer one is cut to the buffer size.
  std::map<std::uint32_t, std::vector<std::uint8_t>> answers;
  // MIB objects read through OID_PRIV_GET_MIB: the value's first byte.
  std::map<std::uint32_t, std::uint8_t> mib;
  // Each ioctl in order, with its buffer as it arrived, before any answer was written.
  std::vector<Request> sent;

  std::optional<std::string> find_first_match(std::string_view) override {
    if (!present) return std::nullopt;
    return std::string("KORAL0");
  }
  bool find_first_match_ex(std::string& name, std::string& description, std::string& parameters) override {
    if (!present) return false;
    name = "KORAL0";
    description = "Quillon Wireless LAN PC Card";
    parameters = kParameters;
    return true;
  }
  int open(const std::string&, std::uint32_t& cookie) override {
    cookie = 7;
    return present ? 3 : -1;
  }
  bool ioctl(int, std::uint32_t code, std::span<std::uint8_t> buffer) override {
    sent.push_back({code, std::vector<std::uint8_t>(buffer.begin(), buffer.end())});
    // A MIB read carries the object id in its first 4 bytes, in host byte order. The answer byte
    // goes right after the header, and an unknown object fails the read. A buffer no longer than
    // the header falls through to the answers table.
    if (code == OID_PRIV_GET_MIB && buffer.size() > applet::kMibHeaderBytes) {
      std::uint32_t object = 0;
      std::memcpy(&object, buffer.data(), 4);
      auto it = mib.find(object);
      if (it == mib.end()) return false;
      buffer[applet::kMibHeaderBytes] = it->second;
      return true;
    }
    if (auto it = answers.find(code); it != answers.end()) {
      std::memcpy(buffer.data(), it->second.data(), std::min(buffer.size(), it->second.size()));
      return true;
    }
    // Set requests go through; a question it has no answer for fails.
    return code == OID_PRIV_SET_NETWORK_TYPE || code == OID_PRIV_SET_TX_RATE || code == OID_PRIV_SET_MIB ||
           code == OID_PRIV_SET_WEP || code == OID_PRIV_RESET || code == OID_PRIV_SET_RADIO;
  }
  void close(const std::string&, std::uint32_t, int) override {}
  std::uint32_t last_error() const override { return 0; }

  // The requests of `code`, in order.
  std::vector<std::vector<std::uint8_t>> requests(std::uint32_t code) const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& r : sent) {
      if (r.code == code) out.push_back(r.bytes);
    }
    return out;
  }
  // Stores the value as a 4-byte answer in host byte order. For example, 11 on a little-endian
  // host gives 0b 00 00 00.
  void answer_u32(std::uint32_t code, std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    answers[code] = bytes;
  }
};

class AppletFixture : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ exists before registry_ opens its file inside
  // it. context_ comes last, after every object it refers to.
  AppletFixture()
      : registry_(dir_ / "registry.db"),
        helpers_(registry_, platform::WindowsFamily::Win2000Xp),
        resources_(client::Resources::load_from("")),
        context_{helpers_, driver_, messages_, resources_, loop_, identity(), true, applet::Orientation::kLandscape} {}

  static client::AdapterIdentity identity() {
    client::AdapterIdentity id;
    id.wanted_description = "Quillon";
    id.description = "Quillon Wireless LAN PC Card";
    id.parameters_key = kParameters;
    return id;
  }
  void set_text(const char* name, const char* text) {
    helpers_.write_text(platform::RegRoot::LocalMachine, kParameters, name, text);
  }
  void set_number(const char* name, long value) {
    helpers_.write_number(platform::RegRoot::LocalMachine, kParameters, name, value);
  }
  std::string text_value(const char* name) {
    std::string text;
    helpers_.read_text(platform::RegRoot::LocalMachine, kParameters, name, text);
    return text;
  }
  // Returns -1 unless the read stores a value; hex picks read_hex_number instead of read_number.
  long number_value(const char* name, bool hex = false) {
    long value = -1;
    if (hex) {
      helpers_.read_hex_number(platform::RegRoot::LocalMachine, kParameters, name, value);
    } else {
      helpers_.read_number(platform::RegRoot::LocalMachine, kParameters, name, value);
    }
    return value;
  }

  koral_testing::ScratchDir dir_;
  platform::Registry registry_;
  client::RegistryHelpers helpers_;
  ScriptedDriver driver_;
  platform::RecordingMessageBox messages_;
  client::Resources resources_;
  platform::VirtualLoop loop_;
  applet::AppletContext context_;
};

}  // namespace applet_view_testing
