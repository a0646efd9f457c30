/*
 * Computes what a gradient bar shows at a given width. paint splits the filled part into one band
 * per colour step between the start and end colours, fills the rest with the background, and adds
 * a rounded percentage when it is switched on. set_range puts the position back to the lower bound
 * and clears blank, so the bar shows nothing again until set_pos moves it above lower. show_gauge
 * applies a gauge's range, value and fixed colours in one call.
 */
#include "airmast/pages/gradient_progress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace airmast {

void GradientProgressCtrl::set_range(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  position_ = lower;
  blank_ = false;
}

GradientProgressCtrl::Painting GradientProgressCtrl::paint(int width) const {
  Painting p;
  // A position at or below lower, a blanked bar or an upper of zero or less paints only the
  // surface; the last test also keeps the divisions below off zero.
  if (position_ <= lower_ || blank_ || upper_ <= 0) {
    p.surface = true;
    return p;
  }
  // The fill is measured from zero, not from the lower bound.
  const double filled = static_cast<double>(position_) / upper_ * width;
  const int dr = end_.red - start_.red, dg = end_.green - start_.green, db = end_.blue - start_.blue;
  // One band per unit of the largest channel difference: from (0,0,255) to (0,0,240) gives 15
  // bands, each width / 15 wide.
  const int steps = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
  if (steps == 0) {
    // One colour: the filled part in it, the rest in the background.
    const int right = std::min(width, static_cast<int>(filled));
    p.bands.push_back({0, right, start_});
    if (right < width) p.bands.push_back({right, width, background_});
  } else {
    const double step_width = static_cast<double>(width) / steps;
    for (int i = 0; i < steps; ++i) {
      const double left = i * step_width;
      const int l = static_cast<int>(left);
      // Bands are drawn whole up to the first one starting beyond the fill, which becomes
      // background out to the right edge.
      if (left > filled) {
        p.bands.push_back({l, width, background_});
        break;
      }
      const auto at = [&](std::uint8_t from, int diff) {
        return static_cast<std::uint8_t>(from + diff * i / steps);
      };
      const int r = i + 1 == steps ? width : static_cast<int>((i + 1) * step_width);
      if (r > l) p.bands.push_back({l, r, Rgb{at(start_.red, dr), at(start_.green, dg), at(start_.blue, db)}});
    }
  }
  if (show_percentage_) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(position_) * 100.0 / upper_);
    p.text = text;
  }
  return p;
}

void show_gauge(GradientProgressCtrl& bar, const Gauge& gauge) {
  bar.set_range(gauge.low, gauge.high);
  bar.set_pos(gauge.value);
  if (gauge.warning) {
    bar.set_start_colour({255, 255, 0});
    bar.set_end_colour({240, 240, 0});
  } else {
    bar.set_start_colour({0, 0, 255});
    bar.set_end_colour({0, 0, 240});
  }
  bar.set_background({255, 0, 255});
  bar.set_text_colour({255, 255, 255});
  bar.set_show_percentage(true);
}

}  // namespace airmast
