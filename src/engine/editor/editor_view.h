// The editor's window: a free camera over the open scene, picking with the mouse,
// dragging the picked object over the ground, the hierarchy on the left, the picked
// object's registered fields on the right (a click puts a field on the command line to
// edit), the tools' menu on function keys along the top, and a command line that runs
// console words (docs/console.md). A system, so that it takes part in every frame that
// the window or a script runs; add it after Input.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/editor/free_camera.h"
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
  };

  EditorView(Engine& engine, EditorSession& session, Console& console);
  ~EditorView() override;
  const char* name() const override { return "editor"; }

  void set_tools(std::vector<Tool> tools) { tools_ = std::move(tools); }
  // Where an object shows while the frame is drawn and picked, when that differs from
  // where the file puts it (the game's own placing at start, such as onto the ground).
  // Between frames, where scripts, tools and saving see the scene, it is back in place.
  using ShownPosition = std::function<std::optional<Vec3>(GameObject&)>;
  void set_shown_position(ShownPosition shown) { shown_position_ = std::move(shown); }
  FreeCamera& camera() { return camera_; }
  // Runs a console line as the command line does, showing what it printed or why not.
  void run_command(const std::string& line);
  const std::string& status() const { return status_; }
  // Ends the view's own objects (its camera) while the engine still runs.
  void shutdown();

  // Input is read in begin_frame, after Input's (added before the view), and the commands
  // it gives run there too, before the frame takes the scene: a command may replace the
  // open scene (undo does).
  void begin_frame() override;
  void before_render() override;
  void end_frame() override;

 private:
  struct Row {
    Handle<GameObject> object;
    int depth = 0;
  };
  struct FieldRow {
    std::string text;
    std::string command;  // what a click puts on the command line
  };
  void handle_keys(Input& input, float seconds);
  // Runs console lines in turn until one fails.
  void run_lines(const std::string& lines);
  void handle_pointer(Input& input);
  void pick_at(Vec2 screen);
  void drag_picked(Vec2 screen);
  void frame_picked();
  void rebuild_rows();
  std::vector<FieldRow> field_rows() const;
  void draw_panels();
  void show_placed();
  void put_back();
  Rect hierarchy_area() const;
  Rect fields_area() const;

  Engine& engine_;
  EditorSession& session_;
  Console& console_;
  std::unique_ptr<Scene> overlay_;  // the view's own camera; never saved with the level
  Handle<Camera> view_camera_;
  FreeCamera camera_;
  std::vector<Tool> tools_;
  std::vector<Row> rows_;
  int hierarchy_scroll_ = 0, fields_scroll_ = 0;
  bool command_open_ = false;
  std::string command_;
  std::string status_;
  std::vector<std::string> queued_;  // commands from this frame's input
  // A press in the 3D view: a click picks, a drag from the picked object moves it, any
  // other drag turns the camera.
  bool pressing_ = false, dragging_object_ = false, drag_started_ = false;
  Vec2 press_at_, last_pointer_;
  bool camera_placed_ = false;
  Handle<GameObject> shown_pick_;  // the pick the hierarchy last scrolled to
  struct Moved {
    Handle<GameObject> object;
    Vec3 placed, shown;  // where the file has it, where the frame shows it
  };
  ShownPosition shown_position_;
  std::vector<Moved> moved_;
};

}  // namespace engine
