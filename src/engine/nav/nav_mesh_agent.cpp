/*
 * Keeps an agent's settings and destination, and passes its requests to the NavWorld that the
 * engine's NavSystem owns. Setters check a value before storing it, so the stored settings stay
 * usable whatever a scene or caller supplies. Enabling looks up the system and hands the agent to
 * the world; disabling takes it out and clears the pointer. While that pointer is null, settings
 * and destinations are still stored, and queries that need the world return zero or false.
 */
#include "engine/nav/nav_mesh_agent.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/nav/internal/nav_world.h"
#include "engine/nav/nav_system.h"

namespace engine {

NavMeshAgent::~NavMeshAgent() {
  // After on_disable the system pointer is null, so this acts only for an agent destroyed while it
  // still has a link in the world.
  if (system_ && link_) system_->world().remove_agent(*this);
}

// The system can be absent at this point; the agent then stays unlinked, and every later call has
// to test the pointer.
void NavMeshAgent::on_enable() {
  system_ = engine().system<NavSystem>();
  if (system_) system_->world().add_agent(*this);
}

void NavMeshAgent::on_disable() {
  if (system_) system_->world().remove_agent(*this);
  system_ = nullptr;
}

// Zero passes, since radius and height use it to mean the mesh's own agent size. Each setter
// passes its current value as the fallback.
float NavMeshAgent::positive(const char* field, float value, float fallback) const {
  if (std::isfinite(value) && value >= 0) return value;
  // A negative number becomes 0, while NaN or infinity keeps the old value: with speed at 3.5,
  // setting -2 gives 0 and setting NaN leaves 3.5.
  const float used = std::isfinite(value) ? 0.0f : fallback;
  log_error("NavMeshAgent on " + name() + ": " + field + " " + format_float(value) + " must be 0 or more; using " +
            format_float(used));
  return used;
}

void NavMeshAgent::set_speed(float speed) { speed_ = positive("speed", speed, speed_); }
void NavMeshAgent::set_acceleration(float acceleration) {
  acceleration_ = positive("acceleration", acceleration, acceleration_);
}
void NavMeshAgent::set_angular_speed(float degrees_per_second) {
  angular_speed_ = positive("angular_speed", degrees_per_second, angular_speed_);
}
void NavMeshAgent::set_stopping_distance(float metres) {
  stopping_distance_ = positive("stopping_distance", metres, stopping_distance_);
}
void NavMeshAgent::set_radius(float metres) { radius_ = positive("radius", metres, radius_); }
void NavMeshAgent::set_height(float metres) { height_ = positive("height", metres, height_); }

// Unlike the sizes, the offset may be negative, which puts the object's origin below the mesh
// surface; only non-finite values are refused.
void NavMeshAgent::set_base_offset(float metres) {
  if (!std::isfinite(metres)) {
    log_error("NavMeshAgent on " + name() + ": base_offset is not a finite number; kept " + format_float(base_offset_));
    return;
  }
  base_offset_ = metres;
}

void NavMeshAgent::set_obstacle_avoidance(ObstacleAvoidance quality) {
  // The enum can carry any int cast to it, so the range is tested on the number before it is
  // stored.
  if (int(quality) < 0 || int(quality) > 4) {
    log_error("NavMeshAgent on " + name() + ": obstacle_avoidance " + std::to_string(int(quality)) +
              " must be 0 (none) to 4 (high); kept " + std::to_string(int(avoidance_)));
    return;
  }
  avoidance_ = quality;
}

// A non-finite point leaves the previous destination in force. Without a system the result is
// true, meaning only that the destination was stored, not that a path exists.
bool NavMeshAgent::set_destination(Vec3 destination) {
  if (!destination.is_finite()) {
    log_error("NavMeshAgent on " + name() + ": destination " + to_string(destination) + " is not finite; ignored");
    return false;
  }
  // Stored before the request goes out, because the world is handed only the agent and not the
  // point.
  destination_ = destination;
  has_destination_ = true;
  return system_ ? system_->world().request_destination(*this) : true;
}

void NavMeshAgent::set_is_stopped(bool stopped) { stopped_ = stopped; }

// The status returns to Complete, which also stands for having no path to follow. The old
// destination stays readable; only its flag is cleared.
void NavMeshAgent::reset_path() {
  has_destination_ = false;
  status_ = NavPathStatus::Complete;
  if (system_) system_->world().reset_path(*this);
}

Vec3 NavMeshAgent::velocity() const { return system_ ? system_->world().velocity(*this) : Vec3(); }

void NavMeshAgent::set_velocity(Vec3 velocity) {
  if (!velocity.is_finite()) {
    log_error("NavMeshAgent on " + name() + ": velocity " + to_string(velocity) + " is not finite; ignored");
    return;
  }
  // Without a system the velocity is dropped, not kept for later as a destination is.
  if (system_) system_->world().set_velocity(*this, velocity);
}

Vec3 NavMeshAgent::desired_velocity() const { return system_ ? system_->world().desired_velocity(*this) : Vec3(); }

bool NavMeshAgent::warp(Vec3 position) {
  if (!position.is_finite()) {
    log_error("NavMeshAgent on " + name() + ": warp to " + to_string(position) + ", which is not finite; ignored");
    return false;
  }
  return system_ && system_->world().warp(*this, position);
}

bool NavMeshAgent::has_path() const { return system_ && system_->world().has_path(*this); }
bool NavMeshAgent::path_pending() const { return system_ && system_->world().path_pending(*this); }
// The 0 returned without a system looks the same as having arrived, so pair this with has_path or
// is_on_nav_mesh when the difference matters.
float NavMeshAgent::remaining_distance() const { return system_ ? system_->world().remaining_distance(*this) : 0; }
bool NavMeshAgent::is_on_nav_mesh() const { return link_ && link_->index >= 0; }

// Each property is bound to its setter, so values written by name pass the same checks as calls
// from code.
void NavMeshAgent::describe(ClassBuilder<NavMeshAgent>& c) {
  c.property("speed", &NavMeshAgent::speed, &NavMeshAgent::set_speed)
      .property("acceleration", &NavMeshAgent::acceleration, &NavMeshAgent::set_acceleration)
      .property("angular_speed", &NavMeshAgent::angular_speed, &NavMeshAgent::set_angular_speed)
      .property("stopping_distance", &NavMeshAgent::stopping_distance, &NavMeshAgent::set_stopping_distance)
      .property("radius", &NavMeshAgent::radius, &NavMeshAgent::set_radius)
      .property("height", &NavMeshAgent::height, &NavMeshAgent::set_height)
      .property("base_offset", &NavMeshAgent::base_offset, &NavMeshAgent::set_base_offset)
      .property("obstacle_avoidance", &NavMeshAgent::obstacle_avoidance, &NavMeshAgent::set_obstacle_avoidance)
      .property("update_position", &NavMeshAgent::update_position, &NavMeshAgent::set_update_position)
      .property("update_rotation", &NavMeshAgent::update_rotation, &NavMeshAgent::set_update_rotation)
      .property("is_stopped", &NavMeshAgent::is_stopped, &NavMeshAgent::set_is_stopped)
      .op("set_destination", &NavMeshAgent::set_destination)
      .op("reset_path", &NavMeshAgent::reset_path)
      .op("warp", &NavMeshAgent::warp)
      .op("set_velocity", &NavMeshAgent::set_velocity)
      .op("remaining_distance", &NavMeshAgent::remaining_distance)
      .op("path_status", &NavMeshAgent::path_status);
}

}  // namespace engine
