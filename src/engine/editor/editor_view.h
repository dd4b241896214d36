// The editor's window: the 3D view between a left column (the template palette over the
// hierarchy) and the picked object's form on the right, a bar of actions along the top
// (play, save, undo, snapping, the level tools) and a status line at the bottom that
// opens into a command line for console words (docs/console.md). In the view: the
// camera orbits, pans, zooms and focuses; a click picks what is under the pointer; the
// handles on the picked object move and turn it with snapping; the palette places its
// pieces on the ground by a click or a drag. Play runs the level as edited; Escape comes
// back. A system, so that it takes part in every frame the window or a script runs;
// add it after Input.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/editor/editor_camera.h"
#include "engine/editor/gizmo.h"
#include "engine/editor/gui.h"
#include "engine/editor/hierarchy.h"
#include "engine/editor/input_queue.h"
#include "engine/editor/property_form.h"
#include "engine/math/rect.h"

namespace engine {

class Camera;
class Console;
class EditorSession;
class Engine;
class GameObject;
class Input;
class Scene;

class EditorView final : public System {
 public:
  struct Tool {
    std::string key;      // "F1" .. "F12"
    std::string caption;  // shown on the menu
    std::string command;  // console lines, one a line, run in turn until one fails
    std::string unavailable;  // why it cannot run on this scene (shown, and the key says so); empty: it can
  };
  // A piece the palette places on the ground.
  struct PaletteEntry {
    std::string caption;  // "Enemy tank"
    std::string group;    // "Tanks", "Pickups", "Scenery", ...
    // Places it with its foot at `ground` as an edit of the session (undoable); the new
    // (or moved) object, or null with `why`.
    std::function<GameObject*(EditorSession&, Vec3 ground, std::string& why)> place;
  };

  EditorView(Engine& engine, EditorSession& session, Console& console);
  ~EditorView() override;
  const char* name() const override { return "editor"; }

  void set_tools(std::vector<Tool> tools) { tools_ = std::move(tools); }
  void set_palette(std::vector<PaletteEntry> entries) { palette_ = std::move(entries); }
  // The order of the hierarchy's top-level objects (lower first).
  void set_hierarchy_rank(editor::HierarchyModel::Rank rank) { hierarchy_.set_rank(std::move(rank)); }
  // Where an object shows while the frame is drawn and picked, when that differs from
  // where the file puts it (the game's own placing at start, such as onto the ground).
  // Between frames, where scripts, tools and saving see the scene, it is back in place.
  using ShownPosition = std::function<std::optional<Vec3>(GameObject&)>;
  void set_shown_position(ShownPosition shown) { shown_position_ = std::move(shown); }

  EditorCamera& camera() { return camera_; }
  Camera* view_camera() const;
  editor::Snapping& snapping() { return snapping_; }
  const editor::Gui& gui() const { return gui_; }
  const editor::HierarchyModel& hierarchy() const { return hierarchy_; }
  // The hierarchy's rows as the last frame showed them.
  const std::vector<editor::HierarchyModel::Row>& hierarchy_rows() const { return rows_; }
  // Runs a console line as the command line does, showing what it printed or why not.
  void run_command(const std::string& line);
  const std::string& status() const { return status_; }
  // The question waiting for the designer's answer (an overwrite), if any.
  const std::string& question() const { return question_; }
  // Ends the view's own objects (its camera) while the engine still runs.
  void shutdown();

  // Input is read in begin_frame, after Input's (added before the view), and the edits it
  // makes run there too, before the frame takes the scene: an edit may replace the open
  // scene (undo does, and so do play and its end).
  void begin_frame() override;
  void before_render() override;
  void end_frame() override;

 private:
  struct Layout {
    Rect top, palette, hierarchy, form, status, view;
  };
  Layout layout() const;
  void place_camera_once();
  void edit_frame(const editor::InputStep& in);
  void play_frame();
  void toolbar(const Layout& l);
  void palette(const Layout& l);
  void hierarchy(const Layout& l);
  void form(const Layout& l);
  void status_bar(const Layout& l);
  void dialog();
  void view_pointer(const Layout& l, const editor::InputStep& in);
  void view_drawing(const Layout& l);
  void keys(const editor::InputStep& in);
  void fly(const editor::InputStep& in, float seconds);
  // Runs console lines in turn until one fails.
  void run_lines(const std::string& lines);
  void save(bool force);
  void play();
  void place_from_palette(std::size_t entry, Vec2 screen);
  GameObject* object_under(Vec2 screen);
  std::optional<Vec3> ground_under(Vec2 screen) const;
  Vec3 shown_position(GameObject& o) const;
  void show_placed();
  void put_back();
  // Screen points from the top-left (the GUI's) to the engine's (bottom-left) and back.
  Vec2 to_screen(Vec2 top_left) const;
  Vec2 to_top_left(Vec2 screen) const;

  Engine& engine_;
  EditorSession& session_;
  Console& console_;
  std::unique_ptr<Scene> overlay_;  // the view's own camera; never saved with the level
  Handle<Camera> view_camera_;
  EditorCamera camera_;
  bool camera_placed_ = false;
  editor::InputQueue queue_;
  editor::Gui gui_;
  editor::HierarchyModel hierarchy_;
  std::vector<editor::HierarchyModel::Row> rows_;
  std::string filter_;
  Handle<GameObject> shown_pick_;  // the pick the hierarchy last brought into view
  editor::PropertyForm form_;
  editor::Snapping snapping_;
  std::vector<Tool> tools_;
  std::vector<PaletteEntry> palette_;
  std::optional<std::size_t> placing_;  // a palette entry waiting for a click on the ground
  std::optional<std::size_t> dragged_;  // a palette entry being dragged onto the view
  bool panels_ = true;
  bool play_asked_ = false;  // play begins once the frame's edits are done
  std::string status_;
  std::string question_;  // an overwrite waiting for yes or no
  bool command_open_ = false;
  std::string command_;
  std::vector<std::string> queued_;  // console lines from this frame's input
  // A press in the view: a click picks; a drag from a handle or the picked object moves
  // or turns it; any other drag orbits (the right button too), the middle one pans.
  enum class Drag { None, Pending, Orbit, Pan, Handle };
  Drag drag_ = Drag::None;
  Vec2 press_at_, last_pointer_;
  editor::GizmoDrag gizmo_;
  bool gizmo_edit_begun_ = false;
  bool press_on_picked_ = false;
  editor::GizmoPart hot_handle_ = editor::GizmoPart::None;
  struct Moved {
    Handle<GameObject> object;
    Vec3 placed, shown;  // where the file has it, where the frame shows it
  };
  ShownPosition shown_position_;
  std::vector<Moved> moved_;
};

}  // namespace engine
