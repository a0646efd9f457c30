#include "airmast/session/skin.h"

namespace airmast {

int hit_test(int x, int y) {
  for (int i = 0; i < kHotspotCount; ++i) {
    if (kHotspotRects[i].contains(x, y)) return i;
  }
  return kNoHotspot;
}

namespace {
void paint_buttons(SkinCanvas& canvas) {
  for (int b = kConnect; b <= kClose; ++b) canvas.draw(SkinImage::ButtonNormal, b, kHotspotRects[b]);
}
}  // namespace

void paint_skin(SkinCanvas& canvas, int current_tab) {
  canvas.draw(SkinImage::Background, 0, kWindowRect);
  canvas.draw(SkinImage::Logo, 0, kLogoRect);
  canvas.draw(SkinImage::AlarmIdle, 0, kAlarmRect);
  for (int t = 0; t < kTabCount; ++t) {
    canvas.draw(t == current_tab ? SkinImage::TabSelected : SkinImage::TabNormal, t, kHotspotRects[t]);
  }
  paint_buttons(canvas);
}

void paint_hover(SkinCanvas& canvas, int current_tab, int hovered) {
  for (int t = 0; t < kTabCount; ++t) {
    if (t != current_tab) canvas.draw(SkinImage::TabNormal, t, kHotspotRects[t]);
  }
  paint_buttons(canvas);
  if (is_tab(hovered) && hovered != current_tab) {
    canvas.draw(SkinImage::TabHover, hovered, kHotspotRects[hovered]);
  } else if (is_button(hovered)) {
    canvas.draw(SkinImage::ButtonHover, hovered, kHotspotRects[hovered]);
  }
}

}  // namespace airmast
