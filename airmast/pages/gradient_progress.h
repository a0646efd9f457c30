#pragma once
// The gradient progress bar as a model: its range, position and colours,
// and what painting it at a given width puts where. The link gauges of the
// general page and the firmware transfer bars use it.

#include <cstdint>
#include <string>
#include <vector>

#include "airmast/session/main_ports.h"

namespace airmast {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class GradientProgressCtrl {
 public:
  struct Band {
    int left, right;  // [left, right)
    Rgb colour;
    friend bool operator==(const Band&, const Band&) = default;
  };
  struct Painting {
    // Nothing to show: the whole control in the system's 3-D surface colour.
    bool surface = false;
    std::vector<Band> bands;
    std::string text;  // the percentage, centred, empty without one
  };

  void set_range(int lower, int upper);
  void set_pos(int position) { position_ = position; }
  void set_step(int step) { step_ = step; }
  void set_start_colour(Rgb c) { start_ = c; }
  void set_end_colour(Rgb c) { end_ = c; }
  void set_background(Rgb c) { background_ = c; }
  void set_text_colour(Rgb c) { text_colour_ = c; }
  void set_show_percentage(bool on) { show_percentage_ = on; }
  void set_blank(bool on) { blank_ = on; }

  int lower() const { return lower_; }
  int upper() const { return upper_; }
  int pos() const { return position_; }
  int step() const { return step_; }
  bool blank() const { return blank_; }
  Rgb start_colour() const { return start_; }
  Rgb end_colour() const { return end_; }
  Rgb background() const { return background_; }
  Rgb text_colour() const { return text_colour_; }

  Painting paint(int width) const;

 private:
  int lower_ = 0, upper_ = 100, position_ = 0, step_ = 10;
  Rgb start_{}, end_{}, background_{}, text_colour_{};
  bool show_percentage_ = false;
  bool blank_ = false;
};

// A link gauge of the general page shows `gauge` this way: warning colours
// at 30 % or less, white text on magenta.
void show_gauge(GradientProgressCtrl& bar, const Gauge& gauge);

}  // namespace airmast
