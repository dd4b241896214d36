/*
 * Ties the stored frame-time choice to the read-out and its toggle. At start the store drives
 * both; afterwards SetShown writes the store and switches the read-out, so the next start repeats
 * the choice.
 */
#include "frontend/frame_time_setting.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"

namespace frontend {

FPSDisplay* FrameTimeSetting::display() {
  if (FPSDisplay* d = Display.get()) return d;
  // Callers must test for null, as neither source need yield a read-out.
  return game_object().get_component<FPSDisplay>();
}

// Any stored value other than 1 counts as off.
bool FrameTimeSetting::Shown() const { return engine().prefs().get_int(keys::FrameTime) == 1; }

void FrameTimeSetting::on_start() {
  const bool on = Shown();
  if (FPSDisplay* d = display()) d->set_enabled(on);
  if (engine::Toggle* t = Switch.get()) t->set_is_on_without_notify(on);
}

void FrameTimeSetting::SetShown(bool on) {
  engine().prefs().set_int(keys::FrameTime, on ? 1 : 0);
  if (FPSDisplay* d = display()) d->set_enabled(on);
}

void FrameTimeSetting::describe(engine::ClassBuilder<FrameTimeSetting>& c) {
  c.field("Display", &FrameTimeSetting::Display)
      .field("Switch", &FrameTimeSetting::Switch)
      .op("SetShown", &FrameTimeSetting::SetShown)
      .op("Shown", &FrameTimeSetting::Shown);
}

}  // namespace frontend
