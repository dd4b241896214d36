/*
 * Runs one editing session on a level, from resolving the target to keeping edits that were not
 * saved. run_editor opens the scene in a session, lays out a new level, hooks up the saving rules,
 * and then builds a console on which both the tool menu and scripts act. The menu is plain data:
 * each tool is console text, marked unavailable when the scene lacks the component it needs.
 * Either the window loop or a script then drives the session, and both ways end in the same
 * closing steps.
 */
#include "tools/editor_mode.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "engine/console/console.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/log/log.h"
#include "engine/core/scene_writer.h"
#include "engine/editor/editor_commands.h"
#include "engine/editor/editor_session.h"
#include "engine/editor/editor_view.h"
#include "engine/render/render_system.h"
#include "engine/render/terrain.h"
#include "level/custom_levels.h"
#include "level/scenery.h"
#include "tools/editor_filter.h"
#include "tools/editor_palette.h"
#include "tools/level_files.h"
#include "tools/new_level.h"
#include "tools/setup.h"

namespace game {

namespace {

// A single dash reads the script from standard input; anything else is a file path. An unreadable
// file gives 2, the code for bad input, and otherwise the script's own result is passed on.
int run_script_file(engine::Console& console, const std::string& exec) {
  if (exec == "-") return console.run_script(std::cin, "-");
  std::ifstream in(exec);
  if (!in) {
    engine::log_error("Cannot read script " + exec);
    return 2;
  }
  return console.run_script(in, exec);
}

// Runs frames until something asks to quit. Between frames it sleeps as long as the render system
// says, or, without one, for what is left of a frame at 60 per second (about 16.7 ms), so the loop
// does not spin.
int run_window(engine::Engine& engine) {
  auto* render = engine.system<engine::RenderSystem>();
  while (!engine.quit_requested()) {
    engine.run_frame();
    const double wait = render ? render->seconds_to_wait() : engine.clock().remaining_frame_budget(60);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  return engine.exit_code();
}

// Edits not saved when the editor closes are kept in the profile, never thrown away.
void keep_unsaved(engine::Engine& engine, engine::EditorSession& session) {
  // Play ends before the dirty flag and the scene are read, so both are taken from the session
  // after it has left play.
  if (session.playing()) session.end_play();
  if (!session.dirty() || engine.options().profile_dir.empty()) return;
  // The level's own file is left alone. A level named Dunes goes to editor/Dunes-unsaved.json in
  // the profile, the same path on each run.
  const auto file = engine.options().profile_dir / "editor" / (session.name() + "-unsaved.json");
  std::string error;
  if (engine::save_scene_file(session.scene(), file, error))
    engine::log_info("Edits to " + session.name() + " were not saved; they are kept in " + file.string());
  else
    engine::log_error("Edits to " + session.name() + " were not saved and cannot be kept: " + error);
}

// A new level opens laid out: the skeleton of the level tools, the player's start in the
// south of the ground and the end pad in the north, ready for the palette.
void lay_out_new_level(engine::EditorSession& session) {
  // Without Setup on this object there is no skeleton to lay down, and the level stays as it was
  // opened.
  engine::GameObject* setup_object = session.scene().find_path("/_Game Setup");
  auto* setup = setup_object ? setup_object->get_component<Setup>() : nullptr;
  if (!setup) return;
  setup->Reset();
  // Reset may leave removed objects waiting to be destroyed. Flushing them now keeps the path
  // lookups below from finding an old object instead of its replacement.
  session.scene().flush_destroyed();
  // The 200 by 200 ground is a fallback for a scene without terrain data; otherwise the terrain's
  // own position and size are used.
  engine::Vec3 corner, size(200, 0, 200);
  if (engine::GameObject* terrain = session.scene().find_path("/Terrain"))
    if (auto* t = terrain->get_component<engine::Terrain>(); t && t->data) {
      corner = terrain->transform().position();
      size = t->data->size();
    }
  // Places an object at a fraction of the ground's width and depth, counted from its corner, and
  // lifts or lowers it to the ground where there is any. A missing object is skipped.
  auto put = [&](const char* path, float fx, float fz) {
    engine::GameObject* o = session.scene().find_path(path);
    if (!o) return;
    engine::Vec3 p = corner + engine::Vec3(size.x * fx, 0, size.z * fz);
    if (auto g = session.ground_height(p)) p.y = *g;
    o->transform().set_position(p);
  };
  // On a 200 by 200 ground the player stands 100 across and 50 deep from the corner, the end pad
  // 100 across and 150 deep, so they face each other 100 apart.
  put("/Player", 0.5f, 0.25f);
  put("/EndPad", 0.5f, 0.75f);
  // The layout was made by code, not by an editor command, so the session is told that there is
  // something to save.
  session.mark_dirty();
}

}  // namespace

// Only looks and changes nothing, so it can run on any scene. A missing Clone is reported alone,
// without its bullet.
std::vector<std::string> missing_tool_objects(const engine::Scene& scene) {
  std::vector<std::string> missing;
  engine::GameObject* clone = nullptr;
  for (engine::GameObject* root : scene.roots())
    if (root->name() == "Clone") clone = root;
  if (!clone) missing.push_back("Clone");
  else if (!clone->find_child("bullet")) missing.push_back("Clone/bullet");
  // As Setup.reattach looks for them (keep the two lists alike).
  for (const char* name : {"Player", "Terrain", "Enemy_Tanks", "/Player/Main Camera", "/EndPad", "Lighting", "Cogs",
                           "Canvas", "CNControlCamera", "PlayerCamera"}) {
    // A leading slash asks for that exact path from the root; a bare name may match anywhere the
    // scene's search reaches.
    const bool found = name[0] == '/' ? scene.find_path(name) != nullptr : scene.find(name) != nullptr;
    if (!found) missing.push_back(name);
  }
  return missing;
}

// Builds the F1 to F10 menu for this scene. Reattach must stay the last entry, because a level
// without Setup has that entry replaced by the check, which needs no component and so stays
// available.
std::vector<EditorTool> level_tool_menu(const std::string& scene_name, const engine::Scene& scene) {
  // The quotes belong to the command text: the object's name contains a space and must reach the
  // console as one word.
  const std::string setup = "\"_Game Setup\"";
  // What the tools hand to the design environment is kept as templates beside the level.
  const std::string saved_setup = "templates/saved/" + scene_name + "-setup.json";
  // F3 writes this file and F5 reads it back, so both commands have to use the same path. F2 and
  // F7 share the setup file in the same way.
  const std::string saved_scenery = "templates/saved/" + scene_name + "-scenery.json";
  std::vector<EditorTool> menu = {
      {"F1", "Reset", "op " + setup + " Setup.Reset", {}},
      // Capture, and hand the controller object with the layout to the design environment.
      {"F2", "Capture", "op " + setup + " Setup.saveIt true\nsave-template " + setup + " " + saved_setup, {}},
      {"F3", "Keep scenery", "op " + setup + " Setup.saveLevelDesign\nsave-template /LevelDesign " + saved_scenery, {}},
      {"F4", "Rebuild", "op " + setup + " Setup.rebuild null", {}},
      {"F5", "Rebuild+scenery", "op " + setup + " Setup.rebuildFrom \"" + saved_scenery + "\"", {}},
      {"F6", "Delete", "op " + setup + " Setup.delete", {}},
      {"F7", "Revert setup", "op " + setup + " Setup.revert template:" + saved_setup, {}},
      {"F8", "Skeleton", "op " + setup + " EditingTools.Reset", {}},
      {"F9", "Templates", "op " + setup + " EditingTools.Save", {}},
      {"F10", "Reattach", "op " + setup + " Setup.reattach", {}},
  };
  engine::GameObject* setup_object = scene.find_path("/_Game Setup");
  const bool has_setup = setup_object && setup_object->get_component<Setup>();
  const bool has_editing_tools = setup_object && setup_object->get_component("EditingTools");
  for (EditorTool& t : menu) {
    // The command text decides which component a tool depends on. A level can have Setup but not
    // EditingTools; then F8 and F9 alone are marked.
    const bool editing_tool = t.command.find("EditingTools.") != std::string::npos;
    if (editing_tool ? !has_editing_tools : !has_setup)
      t.unavailable = "this level was laid out by hand: \"_Game Setup\" has no level tools (" +
                      std::string(editing_tool ? "EditingTools" : "Setup") + ")";
  }
  // Reattach on such a level only tells what the tools would not find.
  if (!has_setup) menu.back() = {"F10", "Check", "level-check", {}};
  return menu;
}

// The command holds a reference to the session, so the session must outlive the console.
void add_level_commands(engine::Console& console, engine::EditorSession& session) {
  console.add_command("level-check", [&session](engine::Console& c, const std::vector<std::string>&) {
    // The scene is checked anew on every call, so the answer follows edits made since the editor
    // opened. Missing objects are printed but still count as success, so the command does not fail
    // a script.
    const auto missing = missing_tool_objects(session.scene());
    if (missing.empty()) {
      c.print("The level has every object the level tools look for");
      return engine::Console::Outcome::ok();
    }
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    c.print("The level tools would not find: " + list);
    return engine::Console::Outcome::ok();
  });
}

// Wires the whole editor together and runs it. The order matters: the scene is opened before the
// menu is built, since the menu depends on its components, and locals that the view and console
// refer to are declared before them.
int run_editor(engine::Engine& engine, const std::string& target_word, const std::string& exec,
               const std::function<void(engine::Console&)>& add_app_commands) {
  std::string error;
  // With neither a window nor a script nothing could drive the session, so this is refused before
  // any file is touched.
  if (exec.empty() && engine.headless()) {
    engine::log_error("The editor needs a window, or a script to run (--exec FILE)");
    return 2;
  }
  remove_stale_saves(engine);
  auto target = resolve_edit_target(engine, target_word, error);
  if (!target) {
    engine::log_error(error);
    return 2;
  }
  engine::EditorSession session(engine, level_editor_filter());
  // The number is worked out for every target but used only for a new level, in its document and
  // in the message. A new level has no place in the build list yet, hence the -1.
  const int number = next_custom_level_number(read_custom_levels(engine.assets().root()));
  const bool opened = target->is_new ? session.open_document(new_level_document(target->name, kCustomLevelGroup, number),
                                                             target->name, target->file, -1)
                                     : session.open_file(target->file, target->name, target->build_index);
  if (!opened) return 2;
  if (target->is_new) {
    lay_out_new_level(session);
    engine::log_info("New level " + target->name + " (custom level " + std::to_string(number) +
                     "): saving adds it to the build list and the level select");
  }
  session.set_save_rules(level_save_rules(engine, target->name, target->file));
  session.on_saved = [&engine, &session](const std::filesystem::path& file) {
    // A save to some other path, such as a copy, must not be recorded as this level.
    if (file != session.file()) return;
    record_saved_level(engine, session.scene(), session.name(), file);
    // Recording can give a new level its place in the build list, so the session's index, -1 until
    // then, is looked up afterwards.
    session.set_build_index(engine.scenes().index_of(session.name()));
  };
  std::ostringstream shown;  // what the window's command line prints
  // A script prints to standard output; the window's console writes into the string stream, which
  // must live as long as the console does.
  engine::Console console(engine, exec.empty() ? static_cast<std::ostream&>(shown) : std::cout);
  if (add_app_commands) add_app_commands(console);
  engine::add_editor_commands(console, session, engine.assets().root());
  add_level_commands(console, session);
  // The engine takes ownership of the view, yet the view refers to the session and console, which
  // are locals here. That is why it is shut down before this function returns.
  auto* view = engine.add_system(std::make_unique<engine::EditorView>(engine, session, console));
  std::vector<engine::EditorView::Tool> tools;
  for (const auto& t : level_tool_menu(target->name, session.scene()))
    tools.push_back({t.key, t.caption, t.command, t.unavailable});
  view->set_tools(std::move(tools));
  view->set_palette(level_palette());
  view->set_hierarchy_rank(level_hierarchy_rank);
  // Pieces that settle onto the ground when the level starts show there in the editor too.
  view->set_shown_position([&session](engine::GameObject& o) -> std::optional<engine::Vec3> {
    // Only the displayed position changes, not the stored transform. With the ground at 3 and a
    // height of 0.5 the piece shows at 3.5; without the component, or with no ground below, there
    // is no override.
    auto* snap = o.get_component<SnapToGround>();
    if (!snap) return std::nullopt;
    engine::Vec3 p = o.transform().position();
    auto ground = session.ground_height(p);
    if (!ground) return std::nullopt;
    p.y = *ground + snap->height;
    return p;
  });

  const int code = exec.empty() ? run_window(engine) : run_script_file(console, exec);
  // Runs after a script as well as after the window, so edits a script left unsaved are kept too.
  // The exit code stays that of the run.
  keep_unsaved(engine, session);
  // Must come before the session and console go out of scope.
  view->shutdown();
  return code;
}

}  // namespace game
