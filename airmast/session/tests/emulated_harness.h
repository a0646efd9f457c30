#pragma once
// The main dialog against devices of the emulator on real loopback UDP, on
// the virtual clock: each harness has a /24 of its own (see loopback_net.h),
// the PC at .1.

#include <gtest/gtest.h>

#include <string>

#include "airmast/session/tests/harness.h"
#include "platform/net/datagram_mux.h"
#include "platform/net/udp_socket.h"
#include "platform/testing/loopback_net.h"
#include "sim/ap/ap_emulator.h"

namespace airmast::testing {

// A device of the emulator at `host` with the tests' password "password1".
inline sim::ApDevice& add_emulated_device(sim::ApEmulator& emulator, const std::string& host, std::string ssid = "lobby",
                                          const std::string& segment = {}) {
  sim::DeviceSetup setup;
  ip_text_to_bytes(host, setup.address);
  if (!segment.empty()) ip_text_to_bytes(segment, setup.segment);
  setup.ssid = std::move(ssid);
  setup.password = "password1";
  std::string error;
  sim::ApDevice* d = emulator.add_device(setup, &error);
  EXPECT_NE(d, nullptr) << error;
  return *d;
}

struct EmulatedNet {
  koral_testing::LoopbackNet net;
  platform::VirtualLoop loop;
  platform::UdpSocket udp{loop};
  sim::ApEmulator emulator{loop};
};

// Main dialogs side by side on one loop and one manager socket, each on a
// channel of its own, as a manager of many devices runs them.
struct SharedSocketNet : EmulatedNet {
  platform::DatagramMux mux{udp};
};

struct SessionOnChannel {
  SessionOnChannel(SharedSocketNet& shared)
      : channel(shared.mux.channel()), rig(shared.loop, *channel, shared.net.host(1)) {}
  std::unique_ptr<platform::DatagramSocket> channel;
  DialogRig<FakePages> rig;
};

template <class Pages = FakePages>
struct EmulatedHarness : EmulatedNet, DialogRig<Pages> {
  EmulatedHarness() : DialogRig<Pages>(loop, udp, net.host(1)), prefix(net.prefix()) {}

  sim::ApDevice& add(const std::string& host, std::string ssid = "lobby", std::string segment = {}) {
    return add_emulated_device(emulator, host, std::move(ssid), segment);
  }
  void run(double seconds) {
    loop.run_for(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
  }
  // The login dialog answered as a user would, each time it is shown.
  void answer_logins(std::string password) {
    password_ = std::move(password);
    answering_ = true;
  }
  void run_answering(double seconds) {
    const auto end = loop.now() + std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
    while (loop.now() < end) {
      run(0.1);
      if (answering_ && this->dlg.passwd().visible()) {
        this->dlg.passwd().set_password(password_);
        this->dlg.passwd().ok();
      }
    }
  }
  // Connects to `host` from the connect dialog and logs in with the
  // devices' password.
  void connect(const std::string& host) {
    this->settings.remember_from_connect_dialog(host);
    answer_logins("password1");
    this->dlg.connect(1);
    run_answering(5);
  }

  // "127.a.b." of the harness's own /24.
  std::string prefix;

 private:
  std::string password_;
  bool answering_ = false;
};

}  // namespace airmast::testing
