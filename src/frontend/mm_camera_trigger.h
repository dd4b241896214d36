// On the main menu's animated camera: passes the camera flight's animation events to
// the menu (the level panel comes in as the camera arrives, the main panel on the way
// back).
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "frontend/start_menu.h"

namespace frontend {

class MMCameraTrigger final : public engine::Behaviour {
 public:
  engine::Handle<StartMenu> SM;  // the menu on "Canvas", found when the camera starts

  void on_start() override;
  void LevelsHit();
  void LevelsHitLate();
  void MainHit();

  static void describe(engine::ClassBuilder<MMCameraTrigger>& c);
};

}  // namespace frontend
