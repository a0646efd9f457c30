#pragma once
// The tray program's start: one instance per logon, held by the named mutex
// "Quillon Status Tray Applet". A later start passes its command word to
// the running instance as a registered message and leaves.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/named_mutex.h"

namespace tray {

inline constexpr const char* kTrayMutexName = "Quillon Status Tray Applet";
inline constexpr const char* kStopMessage = "KORALSTA.EXE STOP";
inline constexpr const char* kStartMessage = "KORALSTA.EXE START";

// The command line's words as the program looks for them: anywhere in the
// arguments (the program's own path is not searched), letter case counting.
class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(std::string text) : text_(std::move(text)) {}
  // The arguments after the program's name, joined by blanks.
  static CommandLine from_arguments(const std::vector<std::string>& arguments);

  bool has(std::string_view word) const { return text_.find(word) != std::string::npos; }
  // Cuts the line where `word` begins, so that it is found only once.
  void cut_at(std::string_view word);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

enum class StartOutcome {
  kRun,   // this is the instance: run the main window, holding the mutex
  kExit,  // leave now
};

using Broadcast = std::function<int(std::string_view message)>;

// Takes the mutex (or finds it held) and decides; a later instance
// broadcasts "KORALSTA.EXE STOP" for "STOP", nothing for "START", and
// "KORALSTA.EXE START" without a word. The mutex is released when `mutex`
// goes.
StartOutcome start_up(const CommandLine& line, const platform::NamedMutex& mutex, const Broadcast& broadcast);

}  // namespace tray
