#pragma once
// The pictures of the main window's skin, drawn for this program with
// QPainter: the background, the logo, the tabs in their three states, the
// buttons and title buttons in their two, and the alarm indicator's idle
// picture and animation frames. Each comes at the size of the rectangle the
// skin copies it into.

#include <QImage>

#include "airmast/session/skin.h"

namespace airmast::window {

// The picture `image` number `which` (a tab, a hotspot or an animation
// frame, as SkinImage says), `width` x `height` pixels.
QImage skin_art(SkinImage image, int which, int width, int height);

// The labels the skin carries on its tabs and buttons, by hotspot.
const char* hotspot_label(int hotspot);

}  // namespace airmast::window
