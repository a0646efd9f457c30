/*
 * Builds a fresh setting for each test: a registry file in a scratch directory, helpers for the
 * chosen Windows family, an adapter installed as instance "0001", and a FakeDevice that reports
 * that adapter's parameters key. Tests reach the page models through context(), which is created
 * on first use and reused after that. Tests check results through read_text and read_number.
 */
#pragma once
// One installed adapter of ours in a fresh registry, a scripted driver
// behind the device port, recorded message boxes and the virtual loop: the
// context every page model test works in.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "client/applet/page_model.h"
#include "client/applet/tests/fake_device.h"
#include "client/common/adapter_discovery.h"
#include "platform/testing/scratch_dir.h"

namespace applet::testing {

constexpr auto HKLM = platform::RegRoot::LocalMachine;

class AppletTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so scratch_ exists before registry_ opens its
  // file inside it, and registry_ exists before helpers_ wraps it.
  explicit AppletTest(platform::WindowsFamily family = platform::WindowsFamily::Win2000Xp)
      : registry_(scratch_ / "registry.db"), helpers_(registry_, family),
        resources_(client::Resources::load_from("koral-no-such-library.so")) {
    const auto layout = client::AdapterLayout::for_version(platform::version_word(family));
    parameters_ = client::install_adapter(helpers_, layout, "0001", "1", "Corvane Quillon Wireless LAN PC Card");
    // Copied so that find_first_match_ex reports the same key the adapter was installed under.
    device_.parameters = parameters_;
    ::setenv("KORAL_RUNTIME_DIR", (scratch_.path() / "run").c_str(), 1);
  }
  // Unset so that one test's runtime directory does not carry over into the next test.
  ~AppletTest() override { ::unsetenv("KORAL_RUNTIME_DIR"); }

  AppletContext& context() {
    // Built only once, and the identity copies device_.description at that moment, so any change
    // to that field must come before the first call.
    if (!context_) {
      client::AdapterIdentity identity;
      identity.description = device_.description;
      identity.parameters_key = parameters_;
      context_.emplace(AppletContext{helpers_, device_, messages_, resources_, loop_, identity, true,
                                     Orientation::kLandscape});
    }
    return *context_;
  }
  std::string text(std::uint32_t id) const { return resources_.text(id).value_or(""); }
  std::string read_text(const std::string& key, const std::string& name) {
    std::string t;
    helpers_.read_text(HKLM, key, name, t);
    return t;
  }
  long read_number(const std::string& key, const std::string& name) {
    // -1 is what comes back when read_number leaves v unset.
    long v = -1;
    helpers_.read_number(HKLM, key, name, v);
    return v;
  }

  koral_testing::ScratchDir scratch_;
  platform::Registry registry_;
  client::RegistryHelpers helpers_;
  client::Resources resources_;
  platform::VirtualLoop loop_;
  platform::RecordingMessageBox messages_;
  FakeDevice device_;
  std::string parameters_;
  std::optional<AppletContext> context_;
};

}  // namespace applet::testing
