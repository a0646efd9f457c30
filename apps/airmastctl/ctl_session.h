#pragma once
// airmastctl's run: the same main dialog model the windowed program uses,
// with console stand-ins for its windows. A shown dialog is answered from
// the command line (the password, the confirmations, the new IP settings),
// every message box is printed, and the run ends with the first result the
// command was waiting for.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/airmastctl/options.h"
#include "platform/loop/loop.h"
#include "platform/net/datagram_socket.h"

namespace airmastctl {

// Asks for a secret on the terminal; nothing without one.
using SecretPrompt = std::optional<std::string> (*)(const char* question);
std::optional<std::string> prompt_on_terminal(const char* question);

struct Console {
  std::ostream& out;
  std::ostream& err;
  SecretPrompt ask_secret = prompt_on_terminal;
  // Answers a Yes/No question without --yes; nothing without a terminal.
  std::optional<bool> (*ask_yes_no)(const char* question) = nullptr;
  // `err` is a terminal: progress as a bar redrawn in place (set for the
  // program's own standard error when it is one).
  bool terminal = false;
};

// What the summary of a run over many devices says of a device.
struct DeviceFacts {
  std::string model, firmware, mac;
  std::string failure;  // why it failed, in a few words
};

class Session;

// One device's run of a command on a socket it is given (a socket of its
// own, or a channel of one shared by many runs on the same loop). `done`
// gets the exit status once, from inside the loop.
class DeviceRun {
 public:
  DeviceRun(const Options& options, platform::Loop& loop, platform::DatagramSocket& socket, Console console,
            std::function<void(int)> done);
  ~DeviceRun();
  DeviceRun(const DeviceRun&) = delete;
  DeviceRun& operator=(const DeviceRun&) = delete;

  // What can be checked before any traffic: nothing, or the usage status 2
  // with the reason written.
  std::optional<int> prepare();
  void start();
  // Ends the run now with `status` (a timeout, an interruption).
  void stop(int status, const char* why = nullptr);
  std::optional<int> result() const;
  DeviceFacts facts() const;
  // search: the addresses of the devices that answered, in the list's order.
  std::vector<std::string> found() const;

 private:
  std::unique_ptr<Session> session_;
};

// The local file the command reads (a firmware file, a MAC list to import)
// can be read; else the reason is written to `err`.
bool local_files_readable(const Options& options, std::ostream& err);

// Runs one command to its end; the exit status (0, 1 or 2).
int run_command(const Options& options, platform::Loop& loop, Console console);
// The program: its arguments (without the program name) read, then the
// command run; usage errors and --help as the shell sees them.
int run_command_line(const std::vector<std::string>& args, platform::Loop& loop, Console console);

}  // namespace airmastctl
