/*
 * Supplies the editor's palette: each entry is a caption, a group and a function that puts a piece
 * at a point. The functions look the level up anew when used, choosing a parent and something to
 * copy: a part of Clone, a sibling in the level, or a template file. Copying then goes through the
 * session, and a refusal gives back null with the reason in a string for the user. The hierarchy's
 * sort order for root objects is decided here as well.
 */
#include "tools/editor_palette.h"

#include <array>
#include <string_view>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/editor/editor_session.h"
#include "level/game_control.h"

namespace game {

namespace {

using engine::EditorSession;
using engine::GameObject;

// The limit counts the children of the cog holder: with two there, one more is accepted; with
// three, the next is refused.
constexpr std::size_t kCogsALevelKeeps = 3;

// The order of the names is a preference: the whole scene is searched for the first name before
// the second is tried. Only roots count, so a Player inside Clone is never taken for the level's
// own.
GameObject* root_named(EditorSession& s, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    for (GameObject* root : s.scene().roots())
      if (root->name() == name) return root;
  return nullptr;
}

// Null when either the object or its GameControl is missing; callers then fall back on names.
GameControl* controller(EditorSession& s) {
  GameObject* setup = root_named(s, {"_Game Setup"});
  return setup ? setup->get_component<GameControl>() : nullptr;
}

// Where the level keeps its enemies or cogs: the controller's holder, else the one the
// tools' skeleton or the shipped levels name.
GameObject* holder(EditorSession& s, bool enemies) {
  if (GameControl* gc = controller(s)) {
    // An empty handle on the controller is not final; the search by name below still gets its
    // turn.
    GameObject* h = enemies ? gc->EnemyTanksHolder.get() : gc->CogsHolder.get();
    if (h) return h;
  }
  return enemies ? root_named(s, {"Enemy_Tanks", "Enemies"}) : root_named(s, {"Cogs"});
}

// What a new piece copies: the template holder's part, else a piece of the same kind
// already in the level (it carries the level's settings, such as snapping to the
// ground); nothing when the template file is to be copied.
GameObject* source(EditorSession& s, std::string_view part, GameObject* sibling_holder) {
  // Clone without the wanted part does not end the search: it goes on to the sibling, then to the
  // template file.
  if (GameObject* clone = root_named(s, {"Clone"}))
    if (GameObject* p = clone->find_child(part)) return p;
  if (sibling_holder && sibling_holder->transform().child_count() > 0)
    return &sibling_holder->transform().children().front()->game_object();
  return nullptr;
}

// Places a copy of an object in the scene if there is one, and reads the template file only when
// there is none. When the file cannot be loaded, the reason goes into the string and the result is
// null.
GameObject* copy_of(EditorSession& s, GameObject* from, const char* template_file, const std::string& name,
                    GameObject* parent, engine::Vec3 at, std::string& why) {
  if (from) return s.place(*from, name, parent, at);
  auto t = s.engine().assets().load_template(template_file);
  if (!t) {
    why = std::string("there is nothing to copy it from (") + template_file + " cannot be read)";
    return nullptr;
  }
  return s.place(t, name, parent, at);
}

// "Enemy 1", "Enemy 2", ...: the first number no child of `parent` (or root) has.
std::string next_name(EditorSession& s, GameObject* parent, const std::string& prefix) {
  // Gaps are filled: with Enemy 1 and Enemy 3 present the next is Enemy 2. The loop ends because a
  // parent has finitely many children.
  for (int n = 1;; ++n) {
    const std::string name = prefix + " " + std::to_string(n);
    bool taken = false;
    if (parent) taken = parent->find_child(name) != nullptr;
    else
      for (GameObject* root : s.scene().roots()) taken = taken || root->name() == name;
    if (!taken) return name;
  }
}

// Makes an entry for pieces a level has several of. The strings are captured by value since the
// entry outlives this call, but the template path is kept as a bare pointer and must be a literal
// or live as long.
engine::EditorView::PaletteEntry piece(std::string caption, std::string group, std::string part, bool enemies,
                                       const char* template_file, std::string prefix) {
  return {std::move(caption), std::move(group),
          [part, enemies, template_file, prefix](EditorSession& s, engine::Vec3 at, std::string& why) -> GameObject* {
            GameObject* parent = holder(s, enemies);
            // Only cogs are limited, and only where a holder exists; without one the piece becomes
            // a root object and nothing is counted.
            if (!enemies && parent && parent->transform().child_count() >= kCogsALevelKeeps) {
              why = "a level keeps " + std::to_string(kCogsALevelKeeps) + " cogs, and this one has them";
              return nullptr;
            }
            // The source may be null here, which makes copy_of turn to the template file. Name and
            // parent are settled together so the number is free among the new siblings.
            return copy_of(s, source(s, part, parent), template_file, next_name(s, parent, prefix), parent, at, why);
          }};
}

// The level's one player start and one end pad: the palette moves them.
engine::EditorView::PaletteEntry unique_piece(std::string caption, std::string name, const char* template_file) {
  // The name serves both to find the existing root and to name a new one, so using the entry a
  // second time moves the piece rather than adding another.
  return {std::move(caption), "Level", [name, template_file](EditorSession& s, engine::Vec3 at, std::string& why) -> GameObject* {
            if (GameObject* existing = root_named(s, {name})) {
              s.move_to(*existing, at);
              return existing;
            }
            return copy_of(s, source(s, name, nullptr), template_file, name, nullptr, at, why);
          }};
}

// Copies from the file each time and not from a sibling, because the scenery holder mixes kinds
// and its first child could be a rock when a tree was asked for. The caption is also the name's
// prefix, giving Dead tree 1, Dead tree 2 and so on.
engine::EditorView::PaletteEntry scenery(std::string caption, const char* file) {
  return {caption, "Scenery", [caption, file](EditorSession& s, engine::Vec3 at, std::string& why) -> GameObject* {
            GameObject* parent = root_named(s, {"LevelDesign", "Scenery"});
            return copy_of(s, nullptr, file, next_name(s, parent, caption), parent, at, why);
          }};
}

}  // namespace

// The part names for the enemy and cog must match those EditingTools.Save gives the parts of
// Clone; otherwise new pieces would not come from the level's own templates.
std::vector<engine::EditorView::PaletteEntry> level_palette() {
  return {
      unique_piece("Player start", "Player", "templates/player_tank.json"),
      unique_piece("End pad", "EndPad", "templates/end_pad.json"),
      piece("Enemy tank", "Tanks and pickups", "Enemy", true, "templates/enemy_tank.json", "Enemy"),
      piece("Cog", "Tanks and pickups", "Cog", false, "templates/cog.json", "Cog"),
      scenery("Tree", "templates/scenery/tree.json"),
      scenery("Pine", "templates/scenery/pine.json"),
      scenery("Dead tree", "templates/scenery/dead_tree.json"),
      scenery("Palm", "templates/scenery/palm.json"),
      scenery("Cactus", "templates/scenery/cactus.json"),
      scenery("Bush", "templates/scenery/bush.json"),
      scenery("Rock", "templates/scenery/rock.json"),
  };
}

// The activity test comes first, so any inactive root ranks 2, even one whose name is in the list
// below. The level's own pieces get 0.
int level_hierarchy_rank(const GameObject& root) {
  // The template holder (kept inactive) last; the machinery of the level before it.
  if (!root.active_self()) return 2;
  static constexpr std::array<std::string_view, 7> kMachinery = {"_Game Setup",     "Canvas",      "PlayerCamera",
                                                                 "CNControlCamera", "EventSystem", "Settings",
                                                                 "NetworkManager"};
  for (std::string_view name : kMachinery)
    if (root.name() == name) return 1;
  return 0;
}

}  // namespace game
