#include "airmast/session/skin_input.h"

namespace airmast {

namespace {

constexpr int kKeyReturn = 0x0D;
constexpr int kKeyEscape = 0x1B;

}  // namespace

void SkinInput::paint() {
  paint_skin(canvas_, current_tab_);
  show_tab(current_tab_);
}

void SkinInput::show_tab(int tab) {
  if (tab < 0 || tab >= kTabCount) return;
  pages_.show_tab(tab);
}

void SkinInput::back_to_first_tab() {
  canvas_.invalidate(kWindowRect);
  current_tab_ = 0;
  show_tab(0);
}

bool SkinInput::ignores(int hotspot, bool hovering) const {
  const SessionState state = session_.state();
  if (is_tab(hotspot)) {
    if (state != SessionState::Loaded) return true;
    // A slave bridge has no stations of its own to list.
    if (hotspot == kTab3 && session_.device_type() == DeviceType::SlaveBridge) return true;
    return !hovering && hotspot == current_tab_;
  }
  // The alarm indicator shows its hover picture even before a record came.
  if (hotspot == kAlarmIndicator && hovering) return false;
  const auto command = command_for_hotspot(hotspot);
  return command && !command_allowed(*command, state);
}

void SkinInput::mouse_down(int x, int y) {
  if (session_.busy() || session_.closed()) return;
  const int hotspot = hit_test(x, y);
  if (hotspot == kNoHotspot) {
    window_.begin_move();
    hovered_ = kNoHotspot;
    return;
  }
  if (ignores(hotspot, false)) return;
  if (is_tab(hotspot)) {
    current_tab_ = hotspot;
    show_tab(hotspot);
  } else if (const auto command = command_for_hotspot(hotspot)) {
    session_.run_command(*command);
    if (session_.closed()) return;
  }
  for (int t = 0; t < kTabCount; ++t) canvas_.invalidate(kHotspotRects[t]);
  hovered_ = kNoHotspot;
}

void SkinInput::mouse_move(int x, int y) {
  if (session_.busy() || session_.closed()) return;
  const int hotspot = hit_test(x, y);
  if (hotspot == hovered_) return;
  if (hotspot != kNoHotspot && ignores(hotspot, true)) return;
  paint_hover(canvas_, current_tab_, hotspot);
  hovered_ = hotspot;
}

bool SkinInput::swallows_key(int key_code) { return key_code == kKeyReturn || key_code == kKeyEscape; }

}  // namespace airmast
