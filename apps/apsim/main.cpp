// apsim: emulated access points and bridges on loopback addresses, answering
// the manager's protocol on port 8651 until interrupted.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "airmast/wire/message_header.h"
#include "platform/loop/loop.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/device_state.h"
#include "sim/ap/device_text.h"
#include "sim/ap/firmware_file.h"

namespace {

const char* const kHelp =
    "usage: apsim [options]\n"
    "\n"
    "Runs emulated access points and bridges, each on its own loopback address\n"
    "at UDP port 8651. A search broadcast to a /24's .255 address is answered by\n"
    "every device of that /24.\n"
    "\n"
    "options:\n"
    "  --device DEVICE          add a device (repeatable), e.g.\n"
    "                         \"127.0.9.2 type=ap ssid=lobby channel=6 password=password\"\n"
    "  --file PATH            add the devices of a file, one DEVICE a line, '#' comments\n"
    "  --restart-seconds N    how long a device stays silent while it restarts (2)\n"
    "  --session-timeout N    seconds of silence after which a session is given up (30)\n"
    "  --fault KIND[:TYPE[:COUNT[:MS[:EVERY[:SKIP]]]]]\n"
    "                         make every device misbehave: KIND is noreply, late,\n"
    "                         checksum, unknown, oversize, lost (handled, answer\n"
    "                         lost), dup (answered twice) or restart (the device\n"
    "                         restarts as the request arrives); TYPE the request\n"
    "                         code (0: any; 27 a firmware block); COUNT how many\n"
    "                         requests (-1: all); MS the delay of a late reply;\n"
    "                         EVERY: only every EVERY-th request; SKIP: not the\n"
    "                         first SKIP\n"
    "  --write-firmware FILE VERSION SIZE\n"
    "                         write a valid firmware ELF file of VERSION\n"
    "                         (major.minor) whose image is SIZE bytes, and exit\n"
    "  --state FILE           keep each device's configuration in FILE: read at\n"
    "                         start, written whenever a manager applies a new one\n"
    "  --duration N           stop after N seconds (default: run until interrupted)\n"
    "  --quiet                do not print each datagram\n"
    "  --help                 this text\n"
    "\n"
    "DEVICE items after the address: type (ap, master, slave), ssid, channel, mac,\n"
    "password (8 to 39 characters), mask, gateway, segment (the /24 whose\n"
    "broadcasts the device hears), link, signal, alarm (bit 0 Ethernet cable,\n"
    "bit 1 wireless link), firmware (major.minor), churn (every this many seconds\n"
    "a visiting station associates, and leaves again after as long), flap (every\n"
    "this many seconds the Ethernet cable alarm turns on, and off after as long),\n"
    "fault (as --fault takes it, for this device alone, e.g. fault=noreply for a\n"
    "device that never answers; may be given more than once).\n"
    "Addresses must lie in 127.0.0.0/8.\n";

bool parse_seconds(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "apsim: %s\n(apsim --help lists the options)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<sim::DeviceSetup> setups;
  std::vector<sim::Fault> faults;
  long restart_seconds = 2;
  long session_timeout = 30;
  long duration = -1;
  bool quiet = false;
  std::string state_path;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--device") {
      const char* text = value();
      if (text == nullptr) return usage_error("--device needs a DEVICE");
      std::string error;
      auto setup = sim::parse_device(text, &error);
      if (!setup) return usage_error("--device: " + error);
      setups.push_back(*setup);
    } else if (arg == "--file") {
      const char* path = value();
      if (path == nullptr) return usage_error("--file needs a PATH");
      std::ifstream file(path);
      if (!file) return usage_error(std::string("cannot read ") + path);
      std::stringstream text;
      text << file.rdbuf();
      std::string error;
      auto list = sim::parse_device_list(text.str(), &error);
      if (!list) return usage_error(std::string(path) + ": " + error);
      setups.insert(setups.end(), list->begin(), list->end());
    } else if (arg == "--state") {
      const char* path = value();
      if (path == nullptr) return usage_error("--state needs a FILE");
      state_path = path;
    } else if (arg == "--fault") {
      const char* text = value();
      const auto fault = text ? sim::parse_fault(text) : std::nullopt;
      if (!fault) return usage_error("--fault needs KIND[:TYPE[:COUNT[:MS[:EVERY[:SKIP]]]]]");
      faults.push_back(*fault);
    } else if (arg == "--write-firmware") {
      const char* path = value();
      const char* version = value();
      const char* size = value();
      if (path == nullptr || version == nullptr || size == nullptr) {
        return usage_error("--write-firmware needs FILE VERSION SIZE");
      }
      unsigned major = 0, minor = 0;
      char extra = 0;
      long bytes = 0;
      if (std::sscanf(version, "%u.%u%c", &major, &minor, &extra) != 2 || major > 255 || minor > 255) {
        return usage_error("--write-firmware: VERSION is major.minor, e.g. 3.1");
      }
      if (!parse_seconds(size, bytes) || bytes < 269 || bytes > (1 << 20)) {
        return usage_error("--write-firmware: SIZE is 269 to 1048576 bytes");
      }
      std::string error;
      if (!sim::write_firmware_elf(path, static_cast<std::uint16_t>(major << 8 | minor), static_cast<std::size_t>(bytes),
                                   &error)) {
        std::fprintf(stderr, "apsim: %s\n", error.c_str());
        return 1;
      }
      std::printf("%s: firmware %u.%u, image of %ld bytes\n", path, major, minor, bytes);
      return 0;
    } else if (arg == "--restart-seconds" || arg == "--session-timeout" || arg == "--duration") {
      const char* text = value();
      long n = 0;
      if (text == nullptr || !parse_seconds(text, n)) return usage_error(arg + " needs a number of seconds");
      (arg == "--restart-seconds" ? restart_seconds : arg == "--session-timeout" ? session_timeout : duration) = n;
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (setups.empty()) return usage_error("no devices: give --device or --file");

  const auto saved = state_path.empty() ? std::map<std::string, sim::ConfigRecord>{} : sim::read_device_state(state_path);
  // Each device under the address it was given, with the record it keeps.
  sim::DeviceState state;

  platform::RealLoop loop;
  sim::ApEmulator emulator(loop);
  for (auto setup : setups) {
    const std::string given = airmast::ip_bytes_to_text(setup.address);
    if (const auto it = saved.find(given); it != saved.end()) setup.record = it->second;
    if (setup.address[0] != 127) return usage_error(airmast::ip_bytes_to_text(setup.address) + " is not a loopback address");
    setup.restart_time = std::chrono::seconds(restart_seconds);
    setup.session_timeout = std::chrono::seconds(session_timeout);
    std::string error;
    sim::ApDevice* device = emulator.add_device(setup, &error);
    if (device == nullptr) {
      std::fprintf(stderr, "apsim: %s\n", error.c_str());
      return 1;
    }
    for (const auto& fault : faults) device->inject(fault);
    state.emplace_back(given, device->record());
    if (!state_path.empty()) {
      const std::size_t index = state.size() - 1;
      device->on_record_changed([&state, &state_path, index](const sim::ConfigRecord& record) {
        state[index].second = record;
        std::string error;
        if (!sim::write_device_state(state_path, state, &error)) std::fprintf(stderr, "apsim: %s\n", error.c_str());
      });
    }
    const auto id = sim::read_identity(device->record());
    static const char* const kTypes[] = {"?", "Normal AP", "Master Bridge", "Slave Bridge"};
    std::printf("%-15s %-13s ssid=%s channel=%u mac=%s segment=%s/24\n",
                airmast::ip_bytes_to_text(device->address()).c_str(), kTypes[id.ap_type <= 3 ? id.ap_type : 0],
                id.ssid.c_str(), id.channel, airmast::mac_bytes_to_text(device->mac()).c_str(),
                airmast::ip_bytes_to_text(device->segment()).c_str());
  }
  std::fflush(stdout);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd >= 0) loop.watch_fd(signal_fd, platform::kReadable, [&](unsigned) { loop.quit(); });
  if (duration >= 0) loop.add_timer(std::chrono::seconds(duration), [&] { loop.quit(); });
  if (!quiet) emulator.set_trace([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  loop.run();
  if (signal_fd >= 0) close(signal_fd);
  return 0;
}
