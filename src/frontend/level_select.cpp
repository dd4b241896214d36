#include "frontend/level_select.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/prefs/preference_store.h"
#include "engine/ui/button.h"
#include "foundation/prefs/keys.h"

namespace frontend {

void unlock_tile(engine::GameObject& tile, int cogs) {
  if (auto* button = tile.get_component<engine::Button>()) button->set_interactable(true);
  if (engine::GameObject* badge = tile.find_child("Locked")) badge->set_active(false);
  for (int i = 1; i <= 3; ++i)
    if (cogs >= i)
      if (engine::GameObject* cog = tile.find_child("Cog " + std::to_string(i))) cog->set_active(true);
}

int lay_out_group(const engine::PreferenceStore& store, engine::GameObject* content, int group) {
  int unlocked = store.get_int(keys::group_unlock(group));
  // The first level of the campaign is always playable.
  if (group == 1 && unlocked < 1) unlocked = 1;
  for (int level = 1; level <= unlocked; ++level) {
    engine::GameObject* tile = content ? content->find_child(tile_name(level)) : nullptr;
    if (!tile) {
      engine::log_error("Error with saved level file");
      break;
    }
    unlock_tile(*tile, store.get_int(keys::level_cogs(keys::level_code(group, level))));
  }
  return unlocked;
}

}  // namespace frontend
