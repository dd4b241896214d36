/*
 * Connects a component to its scene and to the engine's scheduler. Routines and delayed calls are
 * filed under the component's handle id, which is how the stop and cancel calls find them again.
 * Enabling only records the flag here; the scene is told when the change takes effect at once.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scheduler.h"

namespace engine {

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::class_name() const { return class_info_->name(); }
const std::string& Component::name() const { return owner_->name(); }

Engine& Component::engine() const {
  if (!owner_) throw std::logic_error(class_info_ ? class_name() + " is on no object" : "a component is on no object");
  return owner_->engine();
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Set before the scene is told, so that code run from there reads the new value. On an inactive
  // object, or before on_create, only the flag changes.
  enabled_ = enabled;
  if (!owner_ || !owner_->active_in_hierarchy() || !created_ || destroying_) return;
  Scene* scene = owner_->scene();
  if (enabled && !live_) scene->on_component_live(*this);
  else if (!enabled && live_) scene->on_component_unlive(*this);
}

// Differs from enabled(): enabling a component on an inactive object leaves this unchanged.
bool Component::is_active_and_enabled() const { return live_; }

void Component::start_routine(Routine routine) {
  if (!routine.valid()) return;
  engine().scheduler().start(std::move(routine), handle_id());
}

bool Component::start_routine(std::string_view name, std::span<const Value> args) {
  return start_routine_by_name(*this, name, args);
}

void Component::stop_all_routines() { engine().scheduler().stop_routines_of(handle_id()); }

void Component::invoke(std::string_view operation, double delay, TimeBase base) {
  // Checked now, so that a misspelled name is logged at the call and not after the delay.
  if (!class_info_->operation(operation)) {
    log_error("Invoke: " + class_name() + " has no operation \"" + std::string(operation) + "\"");
    return;
  }
  // The name is copied, so the caller's view may end before the call is due. A period of -1 means
  // once.
  engine().scheduler().invoke(handle_id(), std::string(operation), delay, -1, base);
}

void Component::invoke_repeating(std::string_view operation, double first, double period, TimeBase base) {
  if (!class_info_->operation(operation)) {
    log_error("InvokeRepeating: " + class_name() + " has no operation \"" + std::string(operation) + "\"");
    return;
  }
  // With first 2 and period 0.5 the calls fall due at 2, 2.5 and 3 s.
  engine().scheduler().invoke(handle_id(), std::string(operation), first, period, base);
}

void Component::cancel_invoke(std::string_view operation) { engine().scheduler().cancel_invoke(handle_id(), operation); }
void Component::cancel_all_invokes() { engine().scheduler().cancel_invoke(handle_id(), {}); }
bool Component::is_invoking(std::string_view operation) const {
  return engine().scheduler().is_invoking(handle_id(), operation);
}

Value Component::call(std::string_view operation, std::span<const Value> args) {
  // Stays a default Value unless the operation call writes a result.
  Value result;
  call_operation(*this, operation, args, &result);
  return result;
}

}  // namespace engine
