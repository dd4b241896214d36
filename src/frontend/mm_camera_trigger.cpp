/*
 * Forwards three argument-less calls to the StartMenu found on "Canvas". The lookup happens once,
 * in on_start; without a menu it logs one error and the later calls do nothing.
 */
#include "frontend/mm_camera_trigger.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace frontend {

void MMCameraTrigger::on_start() {
  engine::GameObject* canvas = engine().scene().find("Canvas");
  SM = canvas ? canvas->get_component<StartMenu>() : nullptr;
  if (!SM) engine::log_error("MMCameraTrigger: no StartMenu on \"Canvas\"");
}

void MMCameraTrigger::LevelsHit() {
  // The handle is checked on each call, so an empty one makes the call a no-op.
  if (StartMenu* m = SM.get()) m->DisplayLevels();
}

void MMCameraTrigger::LevelsHitLate() {
  if (StartMenu* m = SM.get()) m->DisplayLevelsLate();
}

void MMCameraTrigger::MainHit() {
  if (StartMenu* m = SM.get()) m->DisplayMainMenu();
}

void MMCameraTrigger::describe(engine::ClassBuilder<MMCameraTrigger>& c) {
  c.field("SM", &MMCameraTrigger::SM)
      .op("LevelsHit", &MMCameraTrigger::LevelsHit)
      .op("LevelsHitLate", &MMCameraTrigger::LevelsHitLate)
      .op("MainHit", &MMCameraTrigger::MainHit);
}

}  // namespace frontend
