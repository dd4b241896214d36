// Trigger volumes: after each step the contacts that involve a trigger are compared
// with those of the step before, giving enter (new), stay (every step, the first one
// included) and exit (gone) events for the objects on both sides.
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/internal/physics_world.h"

namespace engine::physics_internal {

namespace {

enum EventKind { kEnter = 0, kStay = 1, kExit = 2 };

struct Side {
  std::uint64_t serial = 0;
  Collider* collider = nullptr;
};

Side side_of(const btCollisionObject* o, int child) {
  if (ColliderLink* c = PhysicsWorld::collider_of(o)) return {c->serial, c->component};
  if (BodyLink* b = PhysicsWorld::body_of(o)) return {b->serial, PhysicsWorld::collider_at(o, child)};
  return {};
}

// Events go only to colliders that still take part: enabled, on an active object that
// is not being destroyed.
bool takes_part(const Collider* c) {
  return c && c->is_active_and_enabled() && !c->is_destroying() && !c->game_object().is_destroying();
}

}  // namespace

void PhysicsWorld::track_triggers() {
  std::vector<Overlap>& now = scratch_overlaps_;
  now.clear();
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int contacts = m->getNumContacts();
    if (contacts == 0) continue;
    const ColliderLink* c0 = collider_of(m->getBody0());
    const ColliderLink* c1 = collider_of(m->getBody1());
    if (!((c0 && c0->trigger) || (c1 && c1->trigger))) continue;
    int deepest = -1;
    btScalar depth = 0;
    for (int j = 0; j < contacts; ++j) {
      const btScalar d = m->getContactPoint(j).getDistance();
      if (d < depth) {
        depth = d;
        deepest = j;
      }
    }
    if (deepest < 0) continue;  // close, but not touching
    const btManifoldPoint& point = m->getContactPoint(deepest);
    Side a = side_of(m->getBody0(), point.m_index0);
    Side b = side_of(m->getBody1(), point.m_index1);
    if (!a.collider || !b.collider || a.serial == b.serial) continue;
    if (b.serial < a.serial) std::swap(a, b);
    now.push_back({a.serial, b.serial, Handle<Collider>(a.collider), Handle<Collider>(b.collider)});
  }
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end(), [](const Overlap& x, const Overlap& y) { return x.same_pair(y); }),
            now.end());

  // Exits first (leaving one volume before entering the next), then enters and stays.
  auto& events = scratch_events_;
  events.clear();
  std::vector<Overlap>& before = overlaps_;
  {
    size_t i = 0, j = 0;
    while (i < before.size()) {
      while (j < now.size() && now[j] < before[i]) ++j;
      if (j < now.size() && now[j].same_pair(before[i])) {
        // The same colliders keep standing for the pair while it lasts.
        now[j].collider_a = before[i].collider_a;
        now[j].collider_b = before[i].collider_b;
      } else {
        events.emplace_back(before[i], kExit);
      }
      ++i;
    }
  }
  {
    size_t i = 0;
    for (const Overlap& o : now) {
      while (i < before.size() && before[i] < o) ++i;
      if (!(i < before.size() && before[i].same_pair(o))) events.emplace_back(o, kEnter);
      events.emplace_back(o, kStay);
    }
  }
  overlaps_.swap(now);
  // Copied: handlers may add or remove colliders, which edits the overlap list.
  const std::vector<std::pair<Overlap, int>> deliveries = events;
  for (const auto& [overlap, kind] : deliveries) deliver(overlap, kind);
  // Contacts with something destroyed or switched off end without an exit event.
  std::erase_if(overlaps_, [](const Overlap& o) {
    return !takes_part(o.collider_a.get()) || !takes_part(o.collider_b.get());
  });
}

void PhysicsWorld::deliver(const Overlap& overlap, int kind) {
  Collider* a = overlap.collider_a.get();
  Collider* b = overlap.collider_b.get();
  auto send = [&](GameObject& self, Collider* mine, Collider* theirs) {
    if (!takes_part(mine) || !takes_part(theirs)) return;
    if (Scene* scene = self.scene()) scene->dispatch_trigger(self, theirs->game_object(), kind);
  };
  auto send_to_side = [&](Collider* mine, Collider* theirs) {
    if (!takes_part(mine) || !takes_part(theirs)) return;
    GameObject& own = mine->game_object();
    // The body's object hears of its colliders' contacts too.
    GameObject* body_object = mine->link_ && mine->link_->body ? &mine->link_->body->component->game_object() : nullptr;
    send(own, mine, theirs);
    if (body_object && body_object != &own) send(*body_object, mine, theirs);
  };
  send_to_side(a, b);
  send_to_side(b, a);
}

void PhysicsWorld::forget_overlaps(std::uint64_t side, const Collider* collider) {
  std::erase_if(overlaps_, [&](const Overlap& o) {
    return o.side_a == side || o.side_b == side || (collider && (o.collider_a == collider || o.collider_b == collider));
  });
}

}  // namespace engine::physics_internal
