#pragma once
// A /24 of 127/8 that belongs to one test while it runs, for tests that put
// emulated devices on real loopback UDP. Devices of two concurrent runs must
// never share a /24: a search is a broadcast to the /24's .255 address and
// every device on port 8651 there answers it.
//
// A claim is an abstract-namespace local socket named after the /24: binding
// it is atomic, only one process on the machine can hold it, the kernel drops
// it when the holder exits however it exits, and it leaves no file behind.
// A /24 where anything already has a UDP socket bound (a program started by
// hand, a device left over from a killed run) is passed over as well.

#include <string>

namespace koral_testing {

class LoopbackNet {
 public:
  // Claims a free /24, trying `first_choice` ("127.a.b") first when given;
  // throws std::runtime_error when none is left.
  explicit LoopbackNet(const std::string& first_choice = {});
  ~LoopbackNet();
  LoopbackNet(const LoopbackNet&) = delete;
  LoopbackNet& operator=(const LoopbackNet&) = delete;

  // "127.a.b"
  const std::string& net() const { return net_; }
  // "127.a.b.n"
  std::string host(int n) const { return net_ + "." + std::to_string(n); }
  // "127.a.b." for building addresses by hand
  std::string prefix() const { return net_ + "."; }
  // Lets a program this process execs, and the programs that one starts,
  // hold the claim on: it lasts until the last of them exits.
  void keep_across_exec();

 private:
  int claim_fd_ = -1;
  std::string net_;
};

// Whether any UDP socket is bound to an address of 127.a.b.0/24.
bool udp_bound_in(int a, int b);

}  // namespace koral_testing
