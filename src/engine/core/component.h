// Components and behaviours: the parts attached to a scene object. The engine calls a
// behaviour's hooks at fixed moments of the frame (see docs/architecture.md):
//   on_create        once, when its object is first active in a running scene
//   on_enable/on_disable  when it becomes (in)active: enabled and its object active
//   on_start         once, before its first frame, only while active and enabled
//   on_frame, on_physics_step, on_late_frame, on_gui
//   on_trigger_enter/stay/exit  for trigger-volume contacts of its object
//   on_destroy       when it or its object is destroyed
// Inactive objects and disabled behaviours get no calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/value.h"

namespace engine {

class GameObject;
class Transform;
class ClassInfo;
class Routine;
class Engine;

// Which hooks a class overrides; computed at registration so that the frame loop only
// visits behaviours that have something to do.
enum HookBits : std::uint32_t {
  kHookFrame = 1u << 0,
  kHookPhysicsStep = 1u << 1,
  kHookLateFrame = 1u << 2,
  kHookGui = 1u << 3,
  kHookTrigger = 1u << 4,
};

class Component : public Object {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  GameObject& game_object() const { return *owner_; }
  Transform& transform() const;
  const ClassInfo& class_info() const { return *class_info_; }
  const std::string& class_name() const;
  // The object's name (components share the name of their object).
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  // Enabled and on an object that is active in the hierarchy of a running scene.
  bool is_active_and_enabled() const;
  bool started() const { return started_; }
  bool is_destroying() const { return destroying_; }

  // ---- hooks -------------------------------------------------------------
  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_disable() {}
  virtual void on_start() {}
  virtual void on_frame() {}
  virtual void on_physics_step() {}
  virtual void on_late_frame() {}
  virtual void on_gui() {}
  virtual void on_trigger_enter(GameObject& /*other*/) {}
  virtual void on_trigger_stay(GameObject& /*other*/) {}
  virtual void on_trigger_exit(GameObject& /*other*/) {}
  virtual void on_destroy() {}

  // ---- scheduling helpers (all stop when this component is destroyed) -----
  // Runs a routine at once until its first wait; it then belongs to this component.
  void start_routine(Routine routine);
  // Starts a registered routine by name; an unknown name logs an error.
  bool start_routine(std::string_view name, std::span<const Value> args = {});
  void stop_all_routines();
  // Calls a registered operation by name after `delay` seconds of game time (or real time).
  void invoke(std::string_view operation, double delay, TimeBase base = TimeBase::Game);
  // Calls it after `first` seconds, then every `period` seconds, keeping the cadence.
  void invoke_repeating(std::string_view operation, double first, double period, TimeBase base = TimeBase::Game);
  void cancel_invoke(std::string_view operation);
  void cancel_all_invokes();
  bool is_invoking(std::string_view operation) const;
  // Calls a registered operation by name at once; an unknown name logs an error.
  Value call(std::string_view operation, std::span<const Value> args = {});

  // The engine of its object's scene.
  Engine& engine() const;

 private:
  friend class GameObject;
  friend class Scene;
  friend class ClassRegistry;
  friend class ClassInfo;

  GameObject* owner_ = nullptr;
  const ClassInfo* class_info_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;   // on_create has run
  bool live_ = false;      // on_enable has run without a matching on_disable
  bool started_ = false;
  bool start_pending_ = false;
  bool destroying_ = false;
};

using Behaviour = Component;

// Checked downcast of a component handle.
template <class T>
Handle<T> handle_cast(const Handle<Component>& h) {
  Component* c = h.get();
  return Handle<T>(dynamic_cast<T*>(c));
}

}  // namespace engine
