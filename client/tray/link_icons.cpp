#include "client/tray/link_icons.h"

#include "client/applet/page_model.h"

namespace tray {
namespace {

constexpr std::size_t kMaxTip = 63;

struct Band {
  int lowest;
  std::uint32_t icon, pressed, tip;
};
// From the best band down; the last one also takes an unknown quality.
constexpr Band kBands[] = {
    {12, 512, 516, 16388},
    {9, 512, 516, 16386},
    {5, 513, 517, 16387},
    {1, 514, 518, 16385},
    {kQualityUnknown, 514, 518, 16384},
};
constexpr Band kRadioOff = {0, 515, 519, 16441};

}  // namespace

LinkIcon choose_link_icon(bool radio_on, int quality, bool pressed) {
  const Band* band = &kRadioOff;
  if (radio_on) {
    band = &kBands[std::size(kBands) - 1];
    for (const auto& b : kBands) {
      if (quality >= b.lowest) {
        band = &b;
        break;
      }
    }
  }
  return LinkIcon{pressed ? band->pressed : band->icon, band->tip};
}

std::string link_tip(const client::Resources& resources, std::uint32_t tip, int quality) {
  std::string text;
  if (const auto format = resources.text(tip)) {
    // An unknown quality is shown as none: the text's conversion is never
    // shown as it stands in the resource.
    text = applet::format_text(*format, quality == kQualityUnknown ? 0 : quality * 100 / kQualityBest);
  } else {
    text = "Quillon Wireless Status";
  }
  if (text.size() > kMaxTip) text.resize(kMaxTip);
  return text;
}

}  // namespace tray
