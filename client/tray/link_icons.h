#pragma once
// What the notification icon shows for a link: the icon (or its pressed
// form while a mouse button is held on it) and the tip string, by radio
// state and link quality band.

#include <cstdint>
#include <string>

#include "client/common/resources.h"

namespace tray {

inline constexpr int kQualityUnknown = -1;
inline constexpr int kQualityBest = 15;

struct LinkIcon {
  std::uint32_t icon;
  std::uint32_t tip;
  bool operator==(const LinkIcon&) const = default;
};

LinkIcon choose_link_icon(bool radio_on, int quality, bool pressed);

// The tip string `tip`, formatted with the quality in percent (an unknown
// quality as 0); "Quillon Wireless Status" when the text is missing; at
// most 63 characters.
std::string link_tip(const client::Resources& resources, std::uint32_t tip, int quality);

}  // namespace tray
