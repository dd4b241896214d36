/*
 * Keeps a frame-time read-out in step with a stored on/off number and shifts another rectangle
 * down while the read-out is enabled. The stored number sets the first state in on_start, and
 * SetShown later writes it and applies the same choice. Both end in make_room, which also runs on
 * each late frame, so the shift follows the read-out's enabled state.
 */
#include "frontend/frame_time_setting.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"

namespace frontend {

FPSDisplay* FrameTimeSetting::display() {
  if (FPSDisplay* d = Display.get()) return d;
  return game_object().get_component<FPSDisplay>();
}

bool FrameTimeSetting::Shown() const { return engine().prefs().get_int(keys::FrameTime) == 1; }

void FrameTimeSetting::on_start() {
  const bool on = Shown();
  if (FPSDisplay* d = display()) d->set_enabled(on);
  if (engine::Toggle* t = Switch.get()) t->set_is_on_without_notify(on);
  make_room();
}

void FrameTimeSetting::SetShown(bool on) {
  engine().prefs().set_int(keys::FrameTime, on ? 1 : 0);
  if (FPSDisplay* d = display()) d->set_enabled(on);
  make_room();
}

// The screen's size may change at any frame; the read-out's height follows it.
void FrameTimeSetting::on_late_frame() { make_room(); }

// The read-out's text stands a little taller than its font size; in the canvas's units.
void FrameTimeSetting::make_room() {
  engine::RectTransform* room = MakeRoom.get();
  if (!room) return;
  // The resting place is read once, before the first shift; reading it again later would take a
  // shifted position as the resting one.
  if (!room_known_) {
    room_at_ = room->anchored_position();
    room_known_ = true;
  }
  const FPSDisplay* d = display();
  float down = 0;
  if (d && d->enabled()) {
    const auto* canvas = room->game_object().get_component_in_parent<engine::Canvas>();
    const float scale = canvas ? std::max(canvas->current_scale(), 1e-3f) : 1.0f;
    // On a screen 1000 pixels high the font is 40 pixels, so at canvas scale 2 the shift is 40 *
    // 1.25 / 2 = 25 units.
    down = float(frame_time_font_size(engine::Screen::of(engine()).height())) * 1.25f / scale;
  }
  const engine::Vec2 at(room_at_.x, room_at_.y - down);
  if (room->anchored_position() != at) room->set_anchored_position(at);
}

void FrameTimeSetting::describe(engine::ClassBuilder<FrameTimeSetting>& c) {
  c.field("Display", &FrameTimeSetting::Display)
      .field("Switch", &FrameTimeSetting::Switch)
      .field("MakeRoom", &FrameTimeSetting::MakeRoom)
      .op("SetShown", &FrameTimeSetting::SetShown)
      .op("Shown", &FrameTimeSetting::Shown);
}

}  // namespace frontend
