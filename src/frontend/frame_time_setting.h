// The Settings switch for the frame-time read-out: the stored choice ("FrameTime", 1 to
// show) turns the read-out on or off when a scene starts, and the settings pages'
// toggle changes and stores it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/ui/toggle.h"
#include "frontend/fps_display.h"

namespace frontend {

class FrameTimeSetting final : public engine::Behaviour {
 public:
  engine::Handle<FPSDisplay> Display;    // the read-out; the one on this object when empty
  engine::Handle<engine::Toggle> Switch;  // set to the stored choice without calling back

  void on_start() override;
  // The toggle's call: shows or hides the read-out and stores the choice.
  void SetShown(bool on);
  bool Shown() const;

  static void describe(engine::ClassBuilder<FrameTimeSetting>& c);

 private:
  FPSDisplay* display();
};

}  // namespace frontend
