/*
 * Joins the arguments into one line that is searched by substring. It then decides, by whether
 * this process owns the named mutex, to run the tray or to pass its word on and exit.
 */
#include "client/tray/start_up.h"

namespace tray {

CommandLine CommandLine::from_arguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& a : arguments) {
    if (!text.empty()) text += ' ';
    text += a;
  }
  return CommandLine(std::move(text));
}

void CommandLine::cut_at(std::string_view word) {
  // Everything from the word's first occurrence onward is dropped.
  if (const auto at = text_.find(word); at != std::string::npos) text_.resize(at);
}

StartOutcome start_up(const CommandLine& line, const platform::NamedMutex& mutex, const Broadcast& broadcast) {
  if (mutex.owned()) return line.has("STOP") ? StartOutcome::kExit : StartOutcome::kRun;
  if (line.has("STOP")) broadcast(kStopMessage);
  else if (!line.has("START")) broadcast(kStartMessage);
  return StartOutcome::kExit;
}

}  // namespace tray
