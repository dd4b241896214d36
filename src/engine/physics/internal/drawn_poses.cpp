// Drawing bodies between physics steps. The simulation steps 50 times a second while
// frames come at any rate, so a body drawn at its last step would stand still on some
// frames and jump on others. Each frame, from the end of the physics steps to the end of
// drawing, a moving body's transform holds a pose between its last two steps (one step
// behind the simulation); outside that window it holds the simulated pose, which physics
// hooks, trigger events and the next step work on. Bullet keeps the simulated pose all
// along, so ray casts, triggers and forces never see the drawn one.
//
// A move that code makes outside the physics steps (a frame hook, a network placement, a
// respawn) wins: the body is drawn where code put it, and its history starts afresh from
// there, so a teleport never glides. Moves made inside a step (a physics hook turning the
// tank) are part of the simulation and are drawn smoothly like it.
#include "engine/physics/internal/physics_world.h"

namespace engine::physics_internal {

namespace {

// Begins the history again where the transform stands.
void start_at(DrawnPose& d, const Transform& t) {
  d.before = d.after = d.left = LocalPose::of(t);
  d.showing = false;
}

}  // namespace

// Whether the simulation has seen the body and its colliders where they stand: only then
// may the drawn pose be put on and taken off without the next step taking it for a move.
bool PhysicsWorld::parts_seen(const BodyLink& link) {
  if (link.transform->pose_version() != link.pose_version) return false;
  for (const ColliderLink* c : link.solids)
    if (c->transform->pose_version() != c->pose_version) return false;
  for (const ColliderLink* c : link.triggers)
    if (c->transform->pose_version() != c->pose_version) return false;
  return true;
}

void PhysicsWorld::restart_drawn_poses() {
  for (auto& b : bodies_) {
    if (b->drawn.showing) put_back(*b);
    if (!b->drawn.restart) continue;
    start_at(b->drawn, *b->transform);
    b->drawn.restart = false;
  }
}

void PhysicsWorld::record_drawn_poses() {
  for (auto& b : bodies_) {
    DrawnPose& d = b->drawn;
    d.before = d.after;
    d.after = d.left = LocalPose::of(*b->transform);
  }
}

void PhysicsWorld::show_drawn_poses(float fraction) {
  for (auto& b : bodies_) {
    DrawnPose& d = b->drawn;
    Transform& t = *b->transform;
    if (d.showing) continue;
    if (!LocalPose::of(t).same_as(d.left)) {  // moved by code since the last step
      start_at(d, t);
      continue;
    }
    if (d.restart || d.before.same_as(d.after) || d.before.parent != d.after.parent) continue;
    // A parent or a collider moved since the step reaches the simulation first, so that
    // putting the drawn pose on does not hide the move from it.
    if (!parts_seen(*b)) sync_body(*b);
    t.set_local_pose(Vec3::lerp(d.before.position, d.after.position, fraction),
                     Quat::slerp(d.before.rotation, d.after.rotation, fraction));
    d.left = LocalPose::of(t);
    d.showing = true;
    record_versions(*b);
  }
}

void PhysicsWorld::restore_simulated_poses() {
  for (auto& b : bodies_) {
    if (b->drawn.showing) put_back(*b);
    else if (!LocalPose::of(*b->transform).same_as(b->drawn.left)) start_at(b->drawn, *b->transform);
  }
}

// The simulated pose back on a transform that shows the drawn one, unless code moved the
// body meanwhile. A parent moved meanwhile keeps its move: the body goes back to its
// simulated place under it, and the next step sees the move as it would have anyway.
void PhysicsWorld::put_back(BodyLink& link) {
  DrawnPose& d = link.drawn;
  Transform& t = *link.transform;
  d.showing = false;
  if (!LocalPose::of(t).same_as(d.left)) {
    start_at(d, t);
    return;
  }
  const bool seen = parts_seen(link);
  t.restore_local_pose(d.after.position, d.after.rotation);
  d.left = d.after;
  if (seen) record_versions(link);
}

}  // namespace engine::physics_internal
