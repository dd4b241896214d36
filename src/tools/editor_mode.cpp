#include "tools/editor_mode.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "engine/console/console.h"
#include "engine/core/engine.h"
#include "engine/core/json_document.h"
#include "engine/log/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_writer.h"
#include "engine/editor/editor_commands.h"
#include "engine/editor/editor_session.h"
#include "engine/editor/editor_view.h"
#include "engine/render/render_system.h"
#include "level/scenery.h"
#include "tools/editor_filter.h"
#include "tools/new_level.h"

namespace game {

namespace {

// A new level's name becomes its file name: letters, digits, spaces, '-' and '_'.
bool usable_level_name(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != ' ') return false;
  return true;
}

// Campaign levels are the last entries of the build list, after the lobby (index 3).
int next_level_number(engine::Engine& engine) {
  const int listed = int(engine.scenes().build_list().size());
  return listed > 4 ? listed - 3 : 1;
}

int run_script_file(engine::Console& console, const std::string& exec) {
  if (exec == "-") return console.run_script(std::cin, "-");
  std::ifstream in(exec);
  if (!in) {
    engine::log_error("Cannot read script " + exec);
    return 2;
  }
  return console.run_script(in, exec);
}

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
void keep_unsaved(engine::Engine& engine, const engine::EditorSession& session) {
  if (!session.dirty() || engine.options().profile_dir.empty()) return;
  const auto file = engine.options().profile_dir / "editor" / (session.name() + "-unsaved.json");
  std::string error;
  if (engine::save_scene_file(session.scene(), file, error))
    engine::log_info("Edits to " + session.name() + " were not saved; they are kept in " + file.string());
  else
    engine::log_error("Edits to " + session.name() + " were not saved and cannot be kept: " + error);
}

}  // namespace

std::optional<EditTarget> resolve_edit_target(engine::Engine& engine, const std::string& word, std::string& error) {
  const auto& list = engine.scenes().build_list();
  const auto& assets = engine.assets();
  EditTarget t;
  if (!word.empty() && word.size() < 10 && word.find_first_not_of("0123456789") == std::string::npos) {
    const int index = std::stoi(word);
    if (index >= int(list.size())) {
      error = "Scene with build index " + word + " is not in the build list";
      return std::nullopt;
    }
    return EditTarget{list[size_t(index)].name, assets.resolve(list[size_t(index)].file), index, false};
  }
  if (int index = engine.scenes().index_of(word); index >= 0)
    return EditTarget{word, assets.resolve(list[size_t(index)].file), index, false};
  if (std::filesystem::path(word).extension() == ".json") {
    t.file = assets.resolve(word);
    if (!std::filesystem::exists(t.file)) t.file = std::filesystem::absolute(word);
    t.name = t.file.stem().string();
    for (size_t i = 0; i < list.size(); ++i)
      if (std::filesystem::weakly_canonical(assets.resolve(list[i].file)) == std::filesystem::weakly_canonical(t.file))
        t.build_index = int(i), t.name = list[i].name;
    if (!std::filesystem::exists(t.file)) {
      error = word + ": there is no such scene file";
      return std::nullopt;
    }
    return t;
  }
  if (!usable_level_name(word)) {
    error = "\"" + word + "\" is neither a scene of the build list nor a name for a new level (letters, digits, spaces, - and _)";
    return std::nullopt;
  }
  t.name = word;
  t.file = assets.resolve("scenes/" + word + ".json");
  if (std::filesystem::exists(t.file)) {
    error = t.file.string() + " exists but is not on the build list; open it by its file name";
    return std::nullopt;
  }
  t.is_new = true;
  return t;
}

bool add_to_build_list(engine::Engine& engine, const std::string& name, const std::filesystem::path& file,
                       std::string& error) {
  const auto list_file = engine.assets().resolve("build_list.json");
  std::error_code ec;
  std::filesystem::path relative = std::filesystem::relative(file, engine.assets().root(), ec);
  if (ec || relative.empty() || relative.string().rfind("..", 0) == 0) {
    error = file.string() + " is not under the asset folder, so the build list cannot name it";
    return false;
  }
  auto entries = engine.scenes().build_list();
  for (const auto& e : entries)
    if (std::filesystem::path(e.file) == relative) return true;
  entries.push_back({name, relative.generic_string()});
  std::string text = "{\n  \"scenes\": [\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    text += "    {\"name\": " + engine::JsonDocument::quote(entries[i].name) +
            ", \"file\": " + engine::JsonDocument::quote(entries[i].file) + "}";
    text += i + 1 < entries.size() ? ",\n" : "\n";
  }
  text += "  ]\n}\n";
  if (!engine::replace_file_atomically(list_file, text, error)) return false;
  engine.scenes().set_build_list(std::move(entries));
  engine::log_info("Added " + name + " to the build list at index " + std::to_string(engine.scenes().build_list().size() - 1));
  return true;
}

std::vector<EditorTool> level_tool_menu(const std::string& scene_name) {
  const std::string setup = "\"_Game Setup\"";
  // What the tools hand to the design environment is kept as templates beside the level.
  const std::string saved_setup = "templates/saved/" + scene_name + "-setup.json";
  const std::string saved_scenery = "templates/saved/" + scene_name + "-scenery.json";
  return {
      {"F1", "Reset", "op " + setup + " Setup.Reset"},
      // Capture, and hand the controller object with the layout to the design environment.
      {"F2", "Capture", "op " + setup + " Setup.saveIt true\nsave-template " + setup + " " + saved_setup},
      {"F3", "Keep scenery", "op " + setup + " Setup.saveLevelDesign\nsave-template /LevelDesign " + saved_scenery},
      {"F4", "Rebuild", "op " + setup + " Setup.rebuild null"},
      {"F5", "Rebuild+scenery", "op " + setup + " Setup.rebuild template:" + saved_scenery},
      {"F6", "Delete", "op " + setup + " Setup.delete"},
      {"F7", "Revert setup", "op " + setup + " Setup.revert template:" + saved_setup},
      {"F8", "Skeleton", "op " + setup + " EditingTools.Reset"},
      {"F9", "Templates", "op " + setup + " EditingTools.Save"},
      {"F10", "Reattach", "op " + setup + " Setup.reattach"},
  };
}

int run_editor(engine::Engine& engine, const std::string& target_word, const std::string& exec,
               const std::function<void(engine::Console&)>& add_app_commands) {
  std::string error;
  if (exec.empty() && engine.headless()) {
    engine::log_error("The editor needs a window, or a script to run (--exec FILE)");
    return 2;
  }
  auto target = resolve_edit_target(engine, target_word, error);
  if (!target) {
    engine::log_error(error);
    return 2;
  }
  engine::EditorSession session(engine, level_editor_filter());
  const bool opened =
      target->is_new ? session.open_document(new_level_document(target->name, 1, next_level_number(engine)), target->name,
                                             target->file, -1)
                     : session.open_file(target->file, target->name, target->build_index);
  if (!opened) return 2;
  if (target->is_new)
    engine::log_info("New level " + target->name + ": Setup.Reset lays down its skeleton; saving adds it to the build list");
  // A level saved for the first time joins the campaign at the end of the build list.
  session.on_saved = [&engine, &session](const std::filesystem::path& file) {
    if (file != session.file() || engine.scenes().index_of(session.name()) >= 0) return;
    std::string why;
    if (!add_to_build_list(engine, session.name(), file, why)) engine::log_error(why);
  };

  std::ostringstream shown;  // what the window's command line prints
  engine::Console console(engine, exec.empty() ? static_cast<std::ostream&>(shown) : std::cout);
  if (add_app_commands) add_app_commands(console);
  engine::add_editor_commands(console, session, engine.assets().root());
  auto* view = engine.add_system(std::make_unique<engine::EditorView>(engine, session, console));
  std::vector<engine::EditorView::Tool> tools;
  for (const auto& t : level_tool_menu(target->name)) tools.push_back({t.key, t.caption, t.command});
  view->set_tools(std::move(tools));
  // Pieces that settle onto the ground when the level starts show there in the editor too.
  view->set_shown_position([&session](engine::GameObject& o) -> std::optional<engine::Vec3> {
    auto* snap = o.get_component<SnapToGround>();
    if (!snap) return std::nullopt;
    engine::Vec3 p = o.transform().position();
    auto ground = session.ground_height(p);
    if (!ground) return std::nullopt;
    p.y = *ground + snap->height;
    return p;
  });

  const int code = exec.empty() ? run_window(engine) : run_script_file(console, exec);
  view->shutdown();
  keep_unsaved(engine, session);
  return code;
}

}  // namespace game
