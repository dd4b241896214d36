// Pointer, touch and keyboard handling for the widgets: finds the topmost graphic under
// each pointer (drawing order), and gives hover, press, release, click, drag and wheel
// events to the first component above it that takes them; keeps the selected widget,
// which gets the keyboard. The open drop-down list sits above everything: a press
// elsewhere closes it and goes no further.
#pragma once

#include <array>
#include <functional>
#include <map>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/pointer.h"

namespace engine {

class Input;
class Selectable;
class Dropdown;
class UiSystem;

class EventSystem {
 public:
  static constexpr float kDragThreshold = 10;  // pixels before a press becomes a drag
  static constexpr double kRepeatDelay = 0.5, kRepeatInterval = 0.04;

  using Raycaster = std::function<GameObject*(Vec2)>;
  explicit EventSystem(Raycaster raycast) : raycast_(std::move(raycast)) {}

  // One frame of input: the mouse, each touch, the wheel and the keyboard.
  void process(const Input* input, double real_dt);
  void add_scroll(Vec2 steps) { scroll_ += steps; }
  // A press and a release at one point; true when an interactable widget took the click.
  bool click(Vec2 point);

  Selectable* selected() const;
  void set_selected(Selectable* s);
  void deselect_if(Selectable& s);
  Dropdown* popup() const;
  void set_popup(Dropdown* d);
  // Drops every reference (a scene is going away).
  void forget_all();

 private:
  struct Pointer {
    Vec2 position, press_position;
    bool held = false, dragging = false, eligible_for_click = false, drag_at_once = false;
    Handle<Component> hovered, pressed, drag;
    bool pressed_on_popup = false;
    bool consumed = false;  // a press that closed the open list
  };
  void move(int id, Pointer& p, Vec2 position, bool hover);
  void press(int id, Pointer& p);
  // Returns whether a click reached an interactable widget.
  bool release(int id, Pointer& p, bool hover_after);
  void scroll(const Pointer& p, Vec2 steps);
  void keyboard(const Input* input, double real_dt);
  PointerEvent event_for(int id, const Pointer& p, GameObject* target) const;

  Raycaster raycast_;
  std::map<int, Pointer> pointers_;
  Handle<Component> selected_;
  Handle<Component> popup_;
  Vec2 scroll_;
  // Held editing keys repeat: time each has been held (real time).
  std::array<double, 6> held_for_{};
};

}  // namespace engine
