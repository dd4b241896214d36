/*
 * Unlocks level tiles from stored progress and builds extra tiles for custom levels. Campaign
 * tiles already stand in the container and are found by name, while custom ones are cloned from a
 * template and placed after them, so their positions depend on how many campaign tiles are counted
 * first. Both kinds end in unlock_tile, which takes its cog count from the store under a code made
 * of group and level number.
 */
#include "frontend/level_select.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/prefs/preference_store.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "foundation/prefs/keys.h"

namespace frontend {

namespace {

constexpr float kFirstTileX = 20;
// Custom tiles wear a colour of their own beside the campaign's.
constexpr engine::Color kCustomTop{0.16f, 0.34f, 0.38f, 1}, kCustomBottom{0.08f, 0.19f, 0.22f, 1};
constexpr engine::Color kCustomLabel{0.55f, 0.92f, 0.88f, 1};

// A tile without the named child, or a child without a Text, is left as it is.
void set_text(engine::GameObject& tile, const char* child, const std::string& text) {
  if (engine::GameObject* o = tile.find_child(child))
    if (auto* t = o->get_component<engine::Text>()) t->set_text(text);
}

// Counts direct children whose name begins with the campaign prefix; custom tiles begin
// differently and are not counted.
int campaign_tiles(const engine::GameObject& content) {
  int n = 0;
  for (engine::Transform* t : content.transform().children())
    if (t->game_object().name().rfind(kTilePrefix, 0) == 0) ++n;
  return n;
}

}  // namespace

// Each missing part is skipped by itself. A count of 2 turns on "Cog 1" and "Cog 2"; 0 turns on
// none, and the function hides no cog that is already showing.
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
  // With 5 levels unlocked but only 3 tiles, tiles 1 to 3 are unlocked, the fourth lookup logs the
  // error and the loop ends; the caller still gets 5. A null content takes the same way out at
  // level 1.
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

bool custom_level_unlocked(const engine::PreferenceStore& store, const std::vector<game::CustomLevel>& levels,
                           std::size_t index) {
  if (index >= levels.size()) return false;
  if (index == 0) return true;
  const int group = game::kCustomLevelGroup;
  if (levels[index].number <= store.get_int(keys::group_unlock(group))) return true;
  // "Before" means the previous entry in the list, not the number minus one: with levels numbered
  // 1 and 4, a stored time for level 1 opens level 4.
  const std::string before = keys::level_code(group, levels[index - 1].number);
  return store.has_key(keys::level_time(before));
}

int lay_out_custom_levels(engine::Engine& engine, engine::GameObject& content,
                          const std::vector<game::CustomLevel>& levels) {
  if (levels.empty()) return 0;
  auto tile_template = engine.assets().load_template(kTileTemplate);
  if (!tile_template) {
    engine::log_error("The level select cannot show the custom levels: " + std::string(kTileTemplate) + " is missing");
    return 0;
  }
  const int before = campaign_tiles(content);
  const auto& store = engine.prefs();
  int made = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const game::CustomLevel& level = levels[i];
    engine::GameObject* tile = engine.scene().instantiate(tile_template->prototype(), &content);
    if (!tile) continue;
    tile->set_name(custom_tile_name(level.number));
    if (auto* rect = engine::RectTransform::of(*tile))
      rect->set_anchored_position({kFirstTileX + kTileStride * float(before + made), 0});
    // The position above counts tiles made, not the list index, so a failed clone leaves no gap.
    // After 10 campaign tiles the first custom one stands at 20 + 222 * 10 = 2240.
    set_text(*tile, "Number", std::to_string(level.number));
    set_text(*tile, "Name", level.title);
    // "CUSTOM" above the number tells these tiles from the campaign's.
    if (engine::GameObject* name = tile->find_child("Name")) {
      // The caption is a clone of the name's object, so it starts with the name's look and only
      // differs where it is changed below.
      engine::GameObject* kind = engine.scene().instantiate(*name, tile);
      kind->set_name("Kind");
      if (auto* rect = engine::RectTransform::of(*kind)) rect->set_anchored_position({0, 104});
      if (auto* t = kind->get_component<engine::Text>()) {
        t->set_text("CUSTOM");
        t->font_size = 14;
        t->set_color(kCustomLabel);
      }
    }
    if (auto* image = tile->get_component<engine::Image>()) {
      image->set_color(kCustomTop);
      image->gradient_color = kCustomBottom;
    }
    if (auto* button = tile->get_component<engine::Button>())
      button->set_on_click_calls(
          {engine::PersistentCall::to_path("/Canvas", "StartMenu", "LoadCustom", engine::Value(level.number))});
    if (custom_level_unlocked(store, levels, i))
      unlock_tile(*tile,
                  store.get_int(keys::level_cogs(keys::level_code(game::kCustomLevelGroup, level.number))));
    ++made;
  }
  if (auto* rect = engine::RectTransform::of(content)) {
    engine::Vec2 size = rect->size_delta();
    // Only ever widens: 10 campaign and 2 custom tiles need 20 + 222 * 12 = 2684 units, and a
    // wider content keeps its size.
    size.x = std::max(size.x, kFirstTileX + kTileStride * float(before + made));
    rect->set_size_delta(size);
  }
  return made;
}

}  // namespace frontend
