/*
 * Works out a graphic's colour when it is read, so no per-frame update runs. cross_fade_color(),
 * cross_fade_alpha() and fade_state_tint() only record a start, an end and a clock in a ColorFade.
 * drawn_color() then multiplies the base colour by both faded tints, and the pointer test reads
 * that result.
 */
#include "engine/ui/graphic.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// clock_ is null until the first start(), so callers must check that duration_ is above 0 first,
// as value() and running() do.
double ColorFade::now() const { return real_time_ ? clock_->unscaled_time() : clock_->time(); }

Color ColorFade::value() const {
  if (duration_ <= 0) return to_;
  const double elapsed = now() - start_;
  if (elapsed >= duration_) return to_;
  return Color::lerp(from_, to_, float(elapsed / duration_));
}

bool ColorFade::running() const { return duration_ > 0 && now() - start_ < duration_; }

void ColorFade::start(const Clock& clock, Color target, float duration, bool real_time) {
  // Read before any field changes, because value() still needs the old clock, ends and duration.
  const Color current = value();
  clock_ = &clock;
  from_ = current;
  to_ = target;
  real_time_ = real_time;
  duration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
  // With a frame of 0.02 s and a duration of 0.1 s, a read at the same clock time is already 0.2
  // of the way.
  if (duration_ > 0) {
    // The first step of a fade counts the frame it starts in, as a frame-stepped tween
    // would: a fade shorter than a frame is done by the next drawing.
    start_ = now() - (real_time ? clock.unscaled_frame_time() : clock.frame_time());
  }
}

void Graphic::cross_fade_color(Color target, float duration, bool ignore_time_scale, bool use_alpha) {
  if (!use_alpha) target.a = tint().a;
  tint_.start(engine().clock(), target, duration, ignore_time_scale);
}

void Graphic::cross_fade_alpha(float alpha, float duration, bool ignore_time_scale) {
  tint_.start(engine().clock(), tint().with_alpha(alpha), duration, ignore_time_scale);
}

void Graphic::fade_state_tint(Color target, float duration) {
  // Compares with the target, not the current colour, so repeating a request does not restart a
  // fade under way.
  if (state_tint_.target() == target) return;
  state_tint_.start(engine().clock(), target, duration, true);
}

Color Graphic::drawn_color() const { return color_ * tint() * state_tint(); }

RectTransform& Graphic::rect_transform() const { return RectTransform::ensure(game_object()); }

bool Graphic::raycast(Vec2 p, Rect screen_rect) const {
  return raycast_target_ && screen_rect.contains(p) && drawn_color().a > 0;
}

void Graphic::on_create() { RectTransform::ensure(game_object()); }

void Graphic::describe(ClassBuilder<Graphic>& c) {
  c.property("color", &Graphic::color, &Graphic::set_color)
      .property("raycast_target", &Graphic::raycast_target, &Graphic::set_raycast_target)
      .property("tint", &Graphic::tint, &Graphic::set_tint)
      .op("cross_fade_color", &Graphic::cross_fade_color)
      .op("cross_fade_alpha", &Graphic::cross_fade_alpha);
}

}  // namespace engine
