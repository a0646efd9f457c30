#include "platform/net/tap_device.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_tun.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kTunPath = "/dev/net/tun";
// Room for the largest frame an interface can send, whatever MTU it was
// given: a frame too long for any card is still read whole, and refused
// whole by the driver.
constexpr std::size_t kFrameRoom = 65536;

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

ifreq request_for(const std::string& name) {
  ifreq request{};
  std::memcpy(request.ifr_name, name.data(), std::min(name.size(), std::size_t{IFNAMSIZ - 1}));
  return request;
}

// The interface's flags and hardware address are set through any socket of
// the interface's namespace.
class ControlSocket {
 public:
  ControlSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw TapError(failure("cannot open a control socket"));
  }
  ~ControlSocket() { ::close(fd_); }
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;
  void ioctl(unsigned long request, ifreq& data, const std::string& what) const {
    if (::ioctl(fd_, request, &data) < 0) throw TapError(failure(what));
  }

 private:
  int fd_;
};

unsigned short flags_of(const std::string& name) {
  ifreq request = request_for(name);
  ControlSocket().ioctl(SIOCGIFFLAGS, request, "cannot read the flags of " + name);
  return static_cast<unsigned short>(request.ifr_flags);
}

// A descriptor closed when it goes.
struct OwnedFd {
  int fd;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

bool same_file(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<MacAddress> parse_hex_address(const std::string& hex) {
  if (hex.size() != 12) return std::nullopt;
  MacAddress address{};
  for (std::size_t i = 0; i < 6; ++i) {
    unsigned value = 0;
    for (std::size_t j = 0; j < 2; ++j) {
      const char c = hex[2 * i + j];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    address[i] = static_cast<std::uint8_t>(value);
  }
  return address;
}

}  // namespace

TapDevice::TapDevice(const std::string& name) : name_(name) {
  if (name.empty() || name.size() >= IFNAMSIZ) {
    throw TapError("the interface name '" + name + "' is not 1 to " + std::to_string(IFNAMSIZ - 1) + " characters");
  }
  fd_ = ::open(kTunPath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw TapError(failure(std::string("cannot open ") + kTunPath));
  ifreq request = request_for(name);
  // Frames as they are, without the packet information header.
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  if (::ioctl(fd_, TUNSETIFF, &request) < 0) {
    const std::string why = failure("cannot create the TAP interface " + name);
    ::close(fd_);
    throw TapError(why);
  }
}

TapDevice::~TapDevice() { ::close(fd_); }

template <typename F>
auto TapDevice::in_namespace(F&& act) const {
  // The interface may have been moved to another network namespace since it
  // was made (a lab puts each in a namespace of its own): what is done by
  // its name is done from there, by this thread only.
  const OwnedFd device{::ioctl(fd_, TUNGETDEVNETNS)};
  if (device.fd < 0) return act();
  const OwnedFd own{::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)};
  if (own.fd < 0 || same_file(device.fd, own.fd)) return act();
  if (::setns(device.fd, CLONE_NEWNET) < 0) throw TapError(failure("cannot reach the namespace of " + name_));
  struct Back {
    int fd;
    ~Back() {
      // Failing to come back would leave this thread in the wrong network.
      if (::setns(fd, CLONE_NEWNET) < 0) std::terminate();
    }
  } back{own.fd};
  return act();
}

void TapDevice::set_hardware_address(const MacAddress& address) {
  in_namespace([&] {
    ifreq request = request_for(name_);
    request.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    std::memcpy(request.ifr_hwaddr.sa_data, address.data(), address.size());
    ControlSocket().ioctl(SIOCSIFHWADDR, request, "cannot set the hardware address of " + name_);
  });
}

void TapDevice::set_up(bool up) {
  in_namespace([&] {
    ifreq request = request_for(name_);
    const unsigned short flags = flags_of(name_);
    request.ifr_flags = static_cast<short>(up ? flags | IFF_UP : flags & ~IFF_UP);
    ControlSocket().ioctl(SIOCSIFFLAGS, request, "cannot set the flags of " + name_);
  });
}

void TapDevice::set_carrier(bool carrier) {
  int on = carrier ? 1 : 0;
  if (::ioctl(fd_, TUNSETCARRIER, &on) < 0) throw TapError(failure("cannot set the carrier of " + name_));
}

std::optional<std::span<const std::uint8_t>> TapDevice::read_frame() {
  if (room_.size() < kFrameRoom) room_.resize(kFrameRoom);
  for (;;) {
    const ssize_t n = ::read(fd_, room_.data(), room_.size());
    if (n >= 0) return std::span<const std::uint8_t>(room_.data(), static_cast<std::size_t>(n));
    if (errno == EINTR) continue;
    return std::nullopt;
  }
}

bool TapDevice::write_frame(std::span<const std::uint8_t> frame) {
  for (;;) {
    const ssize_t n = ::write(fd_, frame.data(), frame.size());
    if (n >= 0) return static_cast<std::size_t>(n) == frame.size();
    if (errno != EINTR) return false;
  }
}

ReceiveWishes TapDevice::receive_wishes() const {
  return in_namespace([&] { return read_receive_wishes(); });
}

ReceiveWishes TapDevice::read_receive_wishes() const {
  ReceiveWishes wishes;
  const unsigned short flags = flags_of(name_);
  wishes.promiscuous = (flags & IFF_PROMISC) != 0;
  wishes.all_multicast = (flags & IFF_ALLMULTI) != 0;
  // One line per address an interface has joined: index, name, users,
  // global users, the address in hex.
  std::ifstream list("/proc/thread-self/net/dev_mcast");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string index, name, users, global, hex;
    if (!(fields >> index >> name >> users >> global >> hex) || name != name_) continue;
    if (auto address = parse_hex_address(hex)) wishes.multicast.push_back(*address);
  }
  return wishes;
}

bool tap_available(std::string* why) {
  const int fd = ::open(kTunPath, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = failure(std::string("cannot open ") + kTunPath);
    return false;
  }
  ::close(fd);
  if (::geteuid() != 0) {
    if (why) *why = "creating a network interface needs root";
    return false;
  }
  return true;
}

}  // namespace platform
