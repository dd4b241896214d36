/*
 * Registers the level classes first, then adds UI with LevelScreens unless already present.
 */
#include "hud/register_hud.h"

#include "engine/core/registry.h"
#include "hud/ui.h"
#include "level/register_level.h"

namespace game {

void register_hud_classes() {
  register_level_classes();
  auto& r = engine::ClassRegistry::instance();
  if (!r.find("UI")) r.add<UI, LevelScreens>("UI");
}

}  // namespace game
