/*
 * Fills the shared class registry with eight behaviours under their string names, in one guarded
 * batch.
 */
#include "frontend/register_frontend.h"

#include "engine/core/registry.h"
#include "frontend/fps_display.h"
#include "frontend/frame_time_setting.h"
#include "frontend/mm_camera_trigger.h"
#include "frontend/scene_actions.h"
#include "frontend/start_load_main.h"
#include "frontend/start_menu.h"
#include "frontend/tank_wander.h"

namespace frontend {

void register_frontend_classes() {
  auto& r = engine::ClassRegistry::instance();
  // StartMenu stands for the whole set: once it is found, a repeated call returns before adding
  // anything.
  if (r.find("StartMenu")) return;
  r.add<StartLoadMain>("StartLoadMain");
  r.add<StartMenu>("StartMenu");
  r.add<MMCameraTrigger>("MMCameraTrigger");
  r.add<TankWander>("TankWander");
  r.add<FPSDisplay>("FPSDisplay");
  r.add<FrameTimeSetting>("FrameTimeSetting");
  r.add<EndReturn>("EndReturn");
  r.add<ResetStuff>("ResetStuff");
}

}  // namespace frontend
