// The Settings switch for the frame-time read-out: the stored choice ("FrameTime", 1 to
// show) turns the read-out on or off when a scene starts, and the settings pages'
// toggle changes and stores it. While it shows, what lies under the screen's top-left
// corner (a level's HUD bar) moves down out of its way.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/toggle.h"
#include "frontend/fps_display.h"

namespace frontend {

class FrameTimeSetting final : public engine::Behaviour {
 public:
  engine::Handle<FPSDisplay> Display;    // the read-out; the one on this object when empty
  engine::Handle<engine::Toggle> Switch;  // set to the stored choice without calling back
  // Moved down by the read-out's height while it shows (none: nothing moves).
  engine::Handle<engine::RectTransform> MakeRoom;

  void on_start() override;
  void on_late_frame() override;
  // The toggle's call: shows or hides the read-out and stores the choice.
  void SetShown(bool on);
  bool Shown() const;

  static void describe(engine::ClassBuilder<FrameTimeSetting>& c);

 private:
  FPSDisplay* display();
  void make_room();

  bool room_known_ = false;
  engine::Vec2 room_at_;  // where MakeRoom stands with the read-out hidden
};

}  // namespace frontend
