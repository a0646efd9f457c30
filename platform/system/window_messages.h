#pragma once
// Registered window messages between the package's programs: a program's
// top-level window listens for messages by name, and a broadcast reaches
// every such window of the user's package programs. Each window is a
// datagram socket in the runtime folder; a socket whose program is gone is
// cleared away by the next broadcast.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/loop/loop.h"

namespace platform {

inline constexpr std::size_t kMaxMessageName = 255;

class MessageWindow {
 public:
  // Listens on `loop`; `on_message` gets the name of each message received.
  MessageWindow(Loop& loop, std::function<void(std::string_view)> on_message);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

 private:
  void readable();

  Loop& loop_;
  std::function<void(std::string_view)> on_message_;
  std::filesystem::path path_;
  int fd_ = -1;
  WatchId watch_ = 0;
};

// Sends `message` to every listening window; how many took it.
int broadcast_message(std::string_view message);

}  // namespace platform
