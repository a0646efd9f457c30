#include "airmast/session/wording.h"

#include <array>
#include <utility>

namespace airmast {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Indexed by Text; the bridge forms are kept exactly as the device family
// has always shown them, odd spacing included.
constexpr std::array<Pair, 16> kTexts{{
    {"Airmast", "Rarodu Diziziv"},
    {"Access Point", "Bridge"},
    {"Connecting Access Point...", "Connecting Bridge..."},
    {"Restarting Access Point...", "Restarting Bridge..."},
    {"Restarting Access Point...\nPlease wait a minute.\n(about 60 seconds)",
     "Restarting Bridge...\nPlease wait a minute\n(about 60 seconds)"},
    {"Searching Access Point...", "Searching Bridge..."},
    {"Local Access Point Searching...\nPlease wait a minute.", "Local Bridge Searching...\nPlease wait a minute."},
    {"No Response from Access Point.\nCheck the IP Address.", "No Response from Bridge.\nCheck the IP Address."},
    {"No Response from Access Point.\nRetry Again.", "No Response from Bridge.\nRetry Again."},
    {"Disconnected Access Point. Reconnect the Access Point.", "Disconnected Bridge. Reconnect the Bridge."},
    {"Failed Reset Access Point", "Failed Reset Bridge"},
    {"Succeed Reset Access Point", "Succeed Reset Bridge"},
    {"Really disconnect Access Point ?", "Really disconnect Bridge?"},
    {"Really change the Access Point to default value ?", "Really change the Bridge to default value ?"},
    {"Really reset the Access Point ?", "Really reset the Bridge ?"},
    {"Really exit Access Point ?", "Really exit Bridge ?"},
}};

static_assert(kTexts.size() == static_cast<std::size_t>(Text::AskExit) + 1, "one pair per Text");

}  // namespace

std::string_view text(Text which, Wording wording) {
  const Pair& p = kTexts[static_cast<std::size_t>(which)];
  return wording == Wording::AccessPoint ? p.first : p.second;
}

}  // namespace airmast
