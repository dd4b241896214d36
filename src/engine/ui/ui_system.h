// The interface system: each frame it handles pointer, touch and keyboard events for
// the widgets (before the frame hooks), then lays out every canvas and queues its
// triangles for the overlay (before drawing). Headless it does the same work, so rects,
// texts and values are all current for tests and the server; only nothing is drawn.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/math/rect.h"
#include "engine/math/vec.h"

namespace engine {

class Canvas;
class Dropdown;
class GameObject;
class Selectable;
class LayoutPass;
class EventSystem;

struct UiFrameStats {
  std::size_t canvases = 0, graphics = 0, batches = 0, triangles = 0;
};

class UiSystem final : public System {
 public:
  // Without geometry (a dedicated server) layout, events and state run as ever but no
  // triangles are built for the overlay.
  // `pictures` false: sprites keep their sizes but no pixels (a program that never draws).
  explicit UiSystem(bool build_geometry = true, bool pictures = true);
  ~UiSystem() override;
  // The engine's interface system, if it has one.
  static UiSystem* find(Engine& engine);

  const char* name() const override { return "ui"; }
  void added() override;  // the interface's asset kinds, and the canvases already alive
  void begin_frame() override;
  void before_frame_hooks() override;
  void before_render() override;
  void scene_unloading(Scene& scene) override;

  // ---- canvases -----------------------------------------------------------------------
  void add_canvas(Canvas& canvas);
  void remove_canvas(Canvas& canvas);
  // Lays every canvas out now and refreshes what the pointer can hit (draws nothing).
  void layout_now();
  UiFrameStats last_frame_stats() const { return stats_; }

  // ---- events ---------------------------------------------------------------------------
  // The object whose graphic is topmost under a window point (drawing order), or null.
  GameObject* raycast(Vec2 screen_point) const;
  // Wheel steps from the window (x right, y away from the user).
  void feed_scroll(Vec2 steps);
  // A press and release at a window point through the event system, at once; returns
  // whether a click reached an interactable widget.
  bool click_at(Vec2 screen_point);
  // The same at the centre of a widget's rectangle (the console's "click PATH"). What is
  // on top of the widget gets the click, as it would with the pointer.
  bool click(GameObject& widget);

  Selectable* selected() const;
  void set_selected(Selectable* s);
  void deselect_if(Selectable& s);

  // ---- the open drop-down list (drawn above every canvas) -----------------------------------
  void open_popup(Dropdown& d);
  void close_popup(Dropdown& d);
  Dropdown* popup() const;

 private:
  std::vector<Canvas*> canvases_in_order() const;
  void run_layout(bool draw);

  std::vector<Handle<Canvas>> canvases_;
  std::unique_ptr<LayoutPass> layout_;
  std::unique_ptr<EventSystem> events_;
  bool build_geometry_;
  bool pictures_;
  UiFrameStats stats_;
};

// The console's "click PATH": a press and release at the centre of the widget through
// the current engine's interface system; false (with a line in the log) when no click
// reached an interactable widget.
bool click_widget(GameObject& widget);

// The engine's interface classes (RectTransform, Canvas, Image, Text, Button, ...).
void register_ui_classes();

}  // namespace engine
