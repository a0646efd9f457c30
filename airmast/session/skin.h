#pragma once
// The main window's skin: where its bitmaps go and which rectangle answers
// the mouse. The window has no standard caption or buttons; seventeen
// hotspots stand for its tabs, its buttons down the left edge, the two title
// buttons and the alarm indicator.

#include <array>
#include <optional>

namespace airmast {

// Edges belong to the rectangle: a point on the right or bottom edge is in.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  constexpr bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

enum Hotspot : int {
  kTab0 = 0,  // general page
  kTab1,      // RADIUS and DHCP
  kTab2,      // MAC filter
  kTab3,      // station status
  kTab4,      // options
  kTab5,      // firmware
  kConnect,
  kDisconnect,
  kSearch,
  kDefaultValue,
  kReset,
  kChangePassword,
  kAbout,
  kExit,
  kMinimise,
  kClose,
  kAlarmIndicator,
  kHotspotCount,
};
inline constexpr int kNoHotspot = -1;
inline constexpr int kTabCount = 6;

inline constexpr std::array<Rect, kHotspotCount> kHotspotRects{{
    {101, 50, 202, 80}, {203, 50, 304, 80}, {305, 50, 406, 80}, {407, 50, 508, 80}, {509, 50, 610, 80},
    {611, 50, 710, 80}, {0, 90, 100, 120},  {0, 120, 100, 150}, {0, 150, 100, 200}, {0, 200, 100, 250},
    {0, 250, 100, 280}, {0, 280, 100, 330}, {0, 330, 100, 360}, {0, 360, 100, 390}, {671, 3, 690, 22},
    {692, 3, 711, 22},  {0, 60, 90, 80},
}};

inline constexpr Rect kWindowRect{0, 0, 720, 540};
inline constexpr Rect kLogoRect{0, 0, 100, 60};
inline constexpr Rect kAlarmRect{0, 60, 90, 80};
// Pages sit here inside the main window, each with its own size.
inline constexpr int kPageLeft = 101;
inline constexpr int kPageTop = 86;

// Index order, first hit wins (the rectangles share edges).
int hit_test(int x, int y);

constexpr bool is_tab(int hotspot) { return hotspot >= kTab0 && hotspot < kTab0 + kTabCount; }
// The left buttons and the two title buttons: they have hover images.
constexpr bool is_button(int hotspot) { return hotspot >= kConnect && hotspot <= kClose; }

enum class SkinImage {
  Background,
  Logo,
  AlarmIdle,
  TabNormal,    // which: tab number
  TabHover,     // which: tab number
  TabSelected,  // which: tab number
  ButtonNormal, // which: hotspot index
  ButtonHover,  // which: hotspot index
  AlarmQuiet,   // which: animation frame 0 to 4
  AlarmRaised,  // which: animation frame 0 to 4
};

// Where the skin's bitmaps are copied, unscaled, each into its rectangle.
class SkinCanvas {
 public:
  virtual ~SkinCanvas() = default;
  virtual void draw(SkinImage image, int which, const Rect& where) = 0;
  // Asks for a repaint of `where` later, from the window's paint handler.
  virtual void invalidate(const Rect& where) = 0;
};

// The whole window: background, logo, idle indicator, tabs, buttons.
void paint_skin(SkinCanvas& canvas, int current_tab);
// Every tab but the current one and every button in its normal image, then
// `hovered` in its hover image when it is such a tab or a button.
void paint_hover(SkinCanvas& canvas, int current_tab, int hovered);

}  // namespace airmast
