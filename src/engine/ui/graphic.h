// What widgets draw: the base of images and texts. A graphic has a colour, a tint that
// cross-fades over a duration on game or real time (multiplied with the colour, as the
// full-screen fades use it), a state tint that buttons and sliders set for hover and
// press, and a flag that makes it a target for the pointer.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/render/overlay.h"

namespace engine {

class Clock;
class RectTransform;

// What the drawing pass knows when a graphic adds its triangles.
struct DrawContext {
  Rect screen_rect;             // window pixels
  Vec2 pixels_per_unit{1, 1};   // canvas scale times the widgets' own scales
  float alpha = 1;              // of the canvas groups above
};

// A colour moving towards a target over a duration on the clock it was started on (its
// graphic's engine's); read at any moment, so that a fade needs no per-frame work and is
// exact at its end.
class ColorFade {
 public:
  explicit ColorFade(Color start = Color::white()) : from_(start), to_(start) {}
  Color value() const;
  bool running() const;
  void start(const Clock& clock, Color target, float duration, bool real_time);
  void set(Color c) { from_ = to_ = c, duration_ = 0; }
  Color target() const { return to_; }

 private:
  double now() const;
  const Clock* clock_ = nullptr;  // of the running fade
  Color from_, to_;
  double start_ = 0;
  float duration_ = 0;
  bool real_time_ = true;
};

class Graphic : public Component {
 public:
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  bool raycast_target() const { return raycast_target_; }
  void set_raycast_target(bool on) { raycast_target_ = on; }

  // Fades the tint to `target` over `duration` seconds of real time (ignore_time_scale)
  // or game time (stops while the game is paused). Without use_alpha the tint keeps its
  // alpha. A new fade replaces a running one, starting from the tint as it is.
  void cross_fade_color(Color target, float duration, bool ignore_time_scale, bool use_alpha);
  void cross_fade_alpha(float alpha, float duration, bool ignore_time_scale);
  Color tint() const { return tint_.value(); }
  void set_tint(Color c) { tint_.set(c); }
  bool fading() const { return tint_.running(); }
  // Buttons and other controls colour their target graphic by state.
  void fade_state_tint(Color target, float duration);
  Color state_tint() const { return state_tint_.value(); }
  // colour x tint x state tint.
  Color drawn_color() const;

  RectTransform& rect_transform() const;
  // Hit test in window pixels (a fully transparent graphic catches nothing, so that a
  // faded-out overlay never blocks the screen).
  virtual bool raycast(Vec2 screen_point, Rect screen_rect) const;
  // Adds this graphic's triangles (window pixels).
  virtual void populate(std::vector<OverlayVertex>& out, const DrawContext& context) = 0;
  // The picture its triangles sample; null: the shared glyph and shape atlas.
  virtual std::shared_ptr<const OverlayImage> picture() const { return nullptr; }

  void on_create() override;

  static void describe(ClassBuilder<Graphic>& c);

 protected:
  Color color_ = Color::white();
  bool raycast_target_ = true;

 private:
  ColorFade tint_;
  ColorFade state_tint_;
};

}  // namespace engine
