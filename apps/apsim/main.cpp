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
#include <variant>
#include <vector>

#include "airmast/wire/message_header.h"
#include "apps/common/command_line.h"
#include "platform/loop/loop.h"
#include "sim/ap/ap_emulator.h"
#include "sim/ap/device_state.h"
#include "sim/ap/device_text.h"
#include "sim/ap/firmware_file.h"

namespace {

// Shown as the description in the help text; the footer below explains a DEVICE's items and the
// FAULT syntax.
const char* const kDescription =
    "Runs emulated access points and bridges, each on its own loopback address\n"
    "at UDP port 8651. A search broadcast to a /24's .255 address is answered by\n"
    "every device of that /24.";

const char* const kFooter =
    "DEVICE is an address and items, e.g.\n"
    "  \"127.0.9.2 type=ap ssid=lobby channel=6 password=password\"\n"
    "Its items after the address: type (ap, master, slave), ssid, channel, mac,\n"
    "password (8 to 39 characters), mask, gateway, segment (the /24 whose\n"
    "broadcasts the device hears), link, signal, alarm (bit 0 Ethernet cable,\n"
    "bit 1 wireless link), firmware (major.minor), churn (every this many seconds\n"
    "a visiting station associates, and leaves again after as long), flap (every\n"
    "this many seconds the Ethernet cable alarm turns on, and off after as long),\n"
    "fault (as --fault takes it, for this device alone, e.g. fault=noreply for a\n"
    "device that never answers; may be given more than once).\n"
    "Addresses must lie in 127.0.0.0/8.\n"
    "FAULT is KIND[:TYPE[:COUNT[:MS[:EVERY[:SKIP]]]]]: KIND is noreply, late, checksum,\n"
    "unknown, oversize, lost (handled, answer lost), dup (answered twice) or restart\n"
    "(the device restarts as the request arrives); TYPE the request code (0: any;\n"
    "27 a firmware block); COUNT how many requests (-1: all); MS the delay of a late\n"
    "reply; EVERY: only every EVERY-th request; SKIP: not the first SKIP.";

// Accepts only a base-10 whole number that fills the whole text and is not negative: "20000" gives
// true, while "", "20k" and "-5" give false.
bool parse_whole_number(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

// The devices of a file, one DEVICE a line; the problem as text when
// there are none to be had.
std::variant<std::vector<sim::DeviceSetup>, std::string> read_devices(const std::string& path) {
  // An unreadable file is reported with its path alone; a parse error gets the path as a prefix,
  // so that the --file refusal names the file.
  std::ifstream in(path);
  if (!in) return "cannot read " + path;
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto list = sim::parse_device_list(text.str(), &error);
  if (!list) return path + ": " + error;
  return *list;
}

// Parses the options, then either writes a firmware file and exits, or builds the devices, applies
// saved state and faults, and runs the loop until a signal or --duration makes it quit. It returns
// 0 when the loop ends, 1 when a device or the firmware file cannot be made, and otherwise what
// koral_cli::parse or refuse return.
int run(int argc, char** argv) {
  // Devices in the order their --device and --file options come.
  std::vector<sim::DeviceSetup> setups;
  // Kept as text: fault_text checks each one during parsing, and they are parsed into faults again
  // once parsing is done.
  std::vector<std::string> fault_texts;
  std::vector<std::string> firmware;
  long restart_seconds = 2;
  long session_timeout = 30;
  // -1 means that no --duration was given; the NonNegativeNumber check keeps any given value at 0
  // or more, and the timer is only added for values of 0 or more.
  long duration = -1;
  bool quiet = false;
  std::string state_path;

  auto app = koral_cli::make_app("apsim", kDescription);
  // An empty string tells CLI11 that the text is accepted; any other string is the refusal
  // message.
  const CLI::Validator fault_text(
      [](std::string& text) {
        return sim::parse_fault(text) ? std::string() : "'" + text + "' is no KIND[:TYPE[:COUNT[:MS[:EVERY[:SKIP]]]]]";
      },
      "", "FAULT");
  // trigger_on_parse runs this each time the option appears, so devices from --device and --file
  // join setups in command-line order; a bad DEVICE throws a ValidationError, which refuses the
  // command line.
  app->add_option_function<std::string>(
         "--device",
         [&setups](const std::string& text) {
           std::string error;
           const auto setup = sim::parse_device(text, &error);
           if (!setup) throw CLI::ValidationError("--device", error);
           setups.push_back(*setup);
         },
         "Add a device (repeatable)")
      ->type_name("DEVICE")
      ->trigger_on_parse();
  app->add_option_function<std::string>(
         "--file",
         [&setups](const std::string& path) {
           auto list = read_devices(path);
           if (auto* problem = std::get_if<std::string>(&list)) throw CLI::ValidationError(*problem);
           const auto& more = std::get<std::vector<sim::DeviceSetup>>(list);
           setups.insert(setups.end(), more.begin(), more.end());
         },
         "Add the devices of a file, one DEVICE a line, '#' comments (repeatable)")
      ->type_name("PATH")
      ->trigger_on_parse();
  app->add_option("--restart-seconds", restart_seconds, "How long a device stays silent while it restarts")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app->add_option("--session-timeout", session_timeout, "Seconds of silence after which a session is given up")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app->add_option("--fault", fault_texts, "Make every device misbehave (repeatable)")
      ->type_name("FAULT")
      ->check(fault_text);
  // expected(3) takes exactly three words, so firmware[0], [1] and [2] all exist whenever the
  // vector is not empty.
  app->add_option("--write-firmware", firmware,
                  "Write a valid firmware ELF file of VERSION (major.minor) whose image is SIZE bytes, and exit")
      ->expected(3)
      ->type_name("FILE VERSION SIZE");
  app->add_option("--state", state_path,
                  "Keep each device's configuration in FILE: read at start, written whenever a manager applies a "
                  "new one")
      ->type_name("FILE");
  app->add_option("--duration", duration, "Stop after N seconds (default: run until interrupted)")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  app->add_flag("--quiet", quiet, "Do not print each datagram");
  app->footer(kFooter);
  // A value here means the program ends now, for --help or for a refusal.
  if (const auto done = koral_cli::parse(*app, argc, argv)) return *done;

  // Handled before any device is set up, so --write-firmware needs no --device.
  if (!firmware.empty()) {
    const std::string& path = firmware[0];
    unsigned major = 0, minor = 0;
    char extra = 0;
    long bytes = 0;
    // The format must fill exactly two items: "3.1" gives major 3 and minor 1, while "3.1x" (three
    // items) and "3" (one item) are refused. Each part must fit in a byte.
    if (std::sscanf(firmware[1].c_str(), "%u.%u%c", &major, &minor, &extra) != 2 || major > 255 || minor > 255) {
      return koral_cli::refuse(*app, "--write-firmware: VERSION is major.minor, e.g. 3.1");
    }
    // SIZE must be a whole number from 269 to 1 << 20 = 1048576.
    if (!parse_whole_number(firmware[2].c_str(), bytes) || bytes < 269 || bytes > (1 << 20)) {
      return koral_cli::refuse(*app, "--write-firmware: SIZE is 269 to 1048576 bytes");
    }
    std::string error;
    // The version is packed with major in the high byte: 3.1 becomes 0x0301.
    if (!sim::write_firmware_elf(path, static_cast<std::uint16_t>(major << 8 | minor), static_cast<std::size_t>(bytes),
                                 &error)) {
      std::fprintf(stderr, "apsim: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: firmware %u.%u, image of %ld bytes\n", path.c_str(), major, minor, bytes);
    return 0;
  }
  std::vector<sim::Fault> faults;
  // Each text already passed fault_text during parsing, so parse_fault gives a value here.
  for (const auto& text : fault_texts) faults.push_back(*sim::parse_fault(text));
  if (setups.empty()) return koral_cli::refuse(*app, "no devices: give --device or --file");
  // Saved records are keyed by address text; without --state the map is empty and every device
  // keeps the record built from its DEVICE text.
  const auto saved = state_path.empty() ? std::map<std::string, sim::ConfigRecord>{} : sim::read_device_state(state_path);
  // Each device under the address it was given, with the record it keeps.
  sim::DeviceState state;

  platform::RealLoop loop;
  sim::ApEmulator emulator(loop);
  // Taken by value, so the saved record and the timings change only this copy.
  for (auto setup : setups) {
    const std::string given = airmast::ip_bytes_to_text(setup.address);
    // A record saved for the same address replaces the one from the DEVICE text, so a restart with
    // --state keeps what a manager applied.
    if (const auto it = saved.find(given); it != saved.end()) setup.record = it->second;
    if (setup.address[0] != 127) {
      return koral_cli::refuse(*app, airmast::ip_bytes_to_text(setup.address) + " is not a loopback address");
    }
    setup.restart_time = std::chrono::seconds(restart_seconds);
    setup.session_timeout = std::chrono::seconds(session_timeout);
    std::string error;
    sim::ApDevice* device = emulator.add_device(setup, &error);
    if (device == nullptr) {
      std::fprintf(stderr, "apsim: %s\n", error.c_str());
      return 1;
    }
    // The --fault items go to every device, on top of its own fault= items.
    for (const auto& fault : faults) device->inject(fault);
    state.emplace_back(given, device->record());
    if (!state_path.empty()) {
      // The callback captures an index, not a reference to the element, because later emplace_back
      // calls may move the vector's elements. On each change it rewrites the whole file with the
      // records of all devices.
      const std::size_t index = state.size() - 1;
      device->on_record_changed([&state, &state_path, index](const sim::ConfigRecord& record) {
        state[index].second = record;
        std::string error;
        if (!sim::write_device_state(state_path, state, &error)) std::fprintf(stderr, "apsim: %s\n", error.c_str());
      });
    }
    const auto id = sim::read_identity(device->record());
    // The name is picked by ap_type; any value above 3 prints "?".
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
  // Blocking SIGINT and SIGTERM makes them wait for the signalfd instead of ending the process, so
  // the loop quits, the fd is closed and run returns 0.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd >= 0) loop.watch_fd(signal_fd, platform::kReadable, [&](unsigned) { loop.quit(); });
  // A --duration of 0 gives a timer that is due at once.
  if (duration >= 0) loop.add_timer(std::chrono::seconds(duration), [&] { loop.quit(); });
  // Each trace line is flushed as it is printed, so a reader of a pipe sees each datagram as it
  // happens.
  if (!quiet) emulator.set_trace([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  loop.run();
  if (signal_fd >= 0) close(signal_fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exceptions that escape run are printed with the apsim prefix, and the program exits with 1.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "apsim: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "apsim: failed for an unknown reason\n");
  }
  return 1;
}
