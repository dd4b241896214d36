// A navigation agent: moves its object over the scene's navigation mesh to a
// destination, steering around other agents, and turns it to face its way. It moves
// the object's transform; a dynamic rigid body belongs on a child object.
#pragma once

#include <limits>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/vec.h"
#include "engine/nav/nav_types.h"

namespace engine {

class NavSystem;
namespace nav_internal {
class NavWorld;
struct AgentLink;
}  // namespace nav_internal

class NavMeshAgent final : public Component {
 public:
  ~NavMeshAgent() override;

  // ---- configuration (scene and template fields) -------------------------------------
  float speed() const { return speed_; }  // metres per second at most
  void set_speed(float speed);
  float acceleration() const { return acceleration_; }  // metres per second squared
  void set_acceleration(float acceleration);
  float angular_speed() const { return angular_speed_; }  // degrees per second of turning
  void set_angular_speed(float degrees_per_second);
  // It stops this far from its destination.
  float stopping_distance() const { return stopping_distance_; }
  void set_stopping_distance(float metres);
  // Its size for steering around others; 0 takes the navigation mesh's agent size.
  float radius() const { return radius_; }
  void set_radius(float metres);
  float height() const { return height_; }
  void set_height(float metres);
  // The object's origin sits this far above the mesh surface.
  float base_offset() const { return base_offset_; }
  void set_base_offset(float metres);
  ObstacleAvoidance obstacle_avoidance() const { return avoidance_; }
  void set_obstacle_avoidance(ObstacleAvoidance quality);
  // Whether it moves and turns its object (off: it still plans and reports).
  bool update_position() const { return update_position_; }
  void set_update_position(bool update) { update_position_ = update; }
  bool update_rotation() const { return update_rotation_; }
  void set_update_rotation(bool update) { update_rotation_ = update; }

  // ---- driving ------------------------------------------------------------------------
  // Plans a path there. A destination off the mesh is moved to the nearest point on it
  // (logged once per agent) and the path reads as partial. False when no mesh is near.
  bool set_destination(Vec3 destination);
  Vec3 destination() const { return destination_; }
  // Holds the agent where it is (it brakes at its acceleration) until released.
  bool is_stopped() const { return stopped_; }
  void set_is_stopped(bool stopped);
  // Drops the path; the agent slows to a stop.
  void reset_path();
  // Its current velocity; setting it replaces the velocity at once (zero: stand still).
  Vec3 velocity() const;
  void set_velocity(Vec3 velocity);
  // The velocity it is steering for.
  Vec3 desired_velocity() const;
  // Puts the agent at the nearest mesh point to `position`; false when there is none.
  bool warp(Vec3 position);

  bool has_path() const;
  bool path_pending() const;
  NavPathStatus path_status() const { return status_; }
  // Along the path to its end (beyond the next four corners, the straight line from
  // the last of them); 0 without a path, infinite while one is being planned.
  float remaining_distance() const;
  bool is_on_nav_mesh() const;

  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<NavMeshAgent>& c);

 private:
  friend class nav_internal::NavWorld;

  float positive(const char* field, float value, float fallback) const;

  float speed_ = 3.5f;
  float acceleration_ = 8.0f;
  float angular_speed_ = 120.0f;
  float stopping_distance_ = 0.0f;
  float radius_ = 0.0f;
  float height_ = 0.0f;
  float base_offset_ = 0.0f;
  ObstacleAvoidance avoidance_ = ObstacleAvoidance::Good;
  bool update_position_ = true;
  bool update_rotation_ = true;

  Vec3 destination_;
  bool has_destination_ = false;
  bool stopped_ = false;
  NavPathStatus status_ = NavPathStatus::Complete;

  NavSystem* system_ = nullptr;
  nav_internal::AgentLink* link_ = nullptr;
};

}  // namespace engine
