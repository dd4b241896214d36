#include "engine/physics/internal/terrain_contact.h"

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#pragma GCC diagnostic pop

namespace engine::physics_internal {

bool TerrainShape::surface_below(const btVector3& local, btVector3& on_plane, btVector3& normal) const {
  const btVector3& s = getLocalScaling();
  const float fx = local.x() / s.x() + m_width * 0.5f;
  const float fz = local.z() / s.z() + m_length * 0.5f;
  if (!(fx >= 0 && fz >= 0 && fx <= m_width && fz <= m_length)) return false;
  const int i = std::min(int(fx), m_heightStickWidth - 2);
  const int j = std::min(int(fz), m_heightStickLength - 2);
  const float u = fx - float(i), v = fz - float(j);
  // The same split of each cell as Bullet's triangles: the diagonal from (i, j) to (i+1, j+1).
  const btVector3 a = point(i, j);
  const btVector3 b = v >= u ? point(i, j + 1) : point(i + 1, j + 1);
  const btVector3 c = v >= u ? point(i + 1, j + 1) : point(i + 1, j);
  normal = (b - a).cross(c - a);
  const float len = normal.length();
  if (len < 1e-12f) return false;
  normal /= len;
  if (normal.y() < 0) normal = -normal;
  on_plane = a;
  return true;
}

bool TerrainShape::surely_clear_above(const btVector3& local, float clearance) const {
  const btVector3& s = m_localScaling;  // what getLocalScaling() gives, without the call
  const float fx = local.x() / s.x() + m_width * 0.5f;
  const float fz = local.z() / s.z() + m_length * 0.5f;
  if (!(fx >= 0 && fz >= 0 && fx <= m_width && fz <= m_length)) return false;
  // The same cell as surface_below: its triangles' corners are among these four.
  const int i = std::min(int(fx), m_heightStickWidth - 2);
  const int j = std::min(int(fz), m_heightStickLength - 2);
  const float* row0 = m_heightfieldDataFloat + j * m_heightStickWidth + i;
  const float* row1 = row0 + m_heightStickWidth;
  const float top = std::max(std::max(row0[0], row0[1]), std::max(row1[0], row1[1])) - m_localOrigin.y();
  const float rise = local.y() - top;
  if (!(rise > clearance)) return false;
  // The plane's height under the point is at most `top`, so the distance along the unit
  // normal n is at least rise * n.y. For a triangle of this cell the cross product of its
  // edges has a vertical part of sx * sz and horizontal parts of at most 2 * sz * span and
  // 2 * sx * span, which bounds n.y from below.
  const float bottom = std::min(std::min(row0[0], row0[1]), std::min(row1[0], row1[1])) - m_localOrigin.y();
  const double sx = std::fabs(double(s.x())), sz = std::fabs(double(s.z())), span = double(top) - double(bottom);
  const double flat = sx * sz;
  const double lowest_ny = flat / std::sqrt(flat * flat + 4 * span * span * (sx * sx + sz * sz));
  return double(rise) * lowest_ny > double(clearance);
}

namespace {

// Float rounding in the exact distance (points and heights within a few thousand units)
// is far below this; a corner skipped as clear would have been rejected anyway.
constexpr float kSureMargin = 0.01f;

class TerrainAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  TerrainAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                   const btCollisionObjectWrapper* body1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(ci.m_manifold), swapped_(swapped) {
    if (!manifold_) {
      manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
      owns_manifold_ = true;
    }
  }
  ~TerrainAlgorithm() override {
    if (owns_manifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo&, btManifoldResult* result) override {
    const btCollisionObjectWrapper* solid = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* ground = swapped_ ? body0 : body1;
    const auto* terrain = static_cast<const TerrainShape*>(ground->getCollisionShape());
    const auto* convex = static_cast<const btConvexShape*>(solid->getCollisionShape());
    result->setPersistentManifold(manifold_);
    const btTransform& ground_pose = ground->getWorldTransform();
    const btTransform& solid_pose = solid->getWorldTransform();
    const btTransform solid_in_ground = ground_pose.inverseTimes(solid_pose);
    const float threshold = manifold_->getContactBreakingThreshold();

    btVector3 half(0, 0, 0);
    const bool box = convex->getShapeType() == BOX_SHAPE_PROXYTYPE;
    if (box) half = static_cast<const btBoxShape*>(convex)->getHalfExtentsWithMargin();
    float reach = half.length();  // deeper than this, the solid is under the ground, not on it
    // A trigger volume only asks whether it touches: the first overlap will do, and one
    // under the ground, however deep, is in it (the ground is a volume for triggers).
    const bool any_will_do = !solid->getCollisionObject()->hasContactResponse();
    auto too_deep = [&](float depth) { return !any_will_do && depth < -2 * reach; };
    bool touching = false;

    // 1. The solid's corners against the surface below each of them.
    auto corner = [&](const btVector3& local_point) {
      const btVector3 p = solid_in_ground(local_point);
      // Most corners of a tank (its top ones) are far above the ground: no contact.
      if (terrain->surely_clear_above(p, threshold + kSureMargin)) return;
      btVector3 on_plane, n;
      if (!terrain->surface_below(p, on_plane, n)) return;
      const float d = (p - on_plane).dot(n);
      if (d >= threshold || too_deep(d)) return;
      add(result, ground_pose.getBasis() * n, ground_pose(p), d);
      touching |= d < 0;
    };
    if (box) {
      for (int k = 0; k < 8 && !(any_will_do && touching); ++k)
        corner(btVector3(k & 1 ? half.x() : -half.x(), k & 2 ? half.y() : -half.y(), k & 4 ? half.z() : -half.z()));
    } else {
      const auto* hull = static_cast<const btConvexHullShape*>(convex);
      reach = 0;
      for (int k = 0; k < hull->getNumPoints(); ++k) reach = std::max(reach, hull->getScaledPoint(k).length());
      for (int k = 0; k < hull->getNumPoints(); ++k) corner(hull->getScaledPoint(k));
    }

    // 2. Grid points of the terrain that poke into a box from below (bumps and ridges).
    if (box && !(any_will_do && touching)) {
      btVector3 lo, hi;
      convex->getAabb(solid_in_ground, lo, hi);
      const btVector3& s = terrain->getLocalScaling();
      const float w = float(terrain->samples_x() - 1), l = float(terrain->samples_z() - 1);
      const int i0 = std::max(0, int(std::ceil(lo.x() / s.x() + w * 0.5f)));
      const int i1 = std::min(terrain->samples_x() - 1, int(std::floor(hi.x() / s.x() + w * 0.5f)));
      const int j0 = std::max(0, int(std::ceil(lo.z() / s.z() + l * 0.5f)));
      const int j1 = std::min(terrain->samples_z() - 1, int(std::floor(hi.z() / s.z() + l * 0.5f)));
      const btTransform ground_in_solid = solid_in_ground.inverse();
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
          const btVector3 g = terrain->point(i, j);
          if (g.y() < lo.y() || g.y() > hi.y()) continue;
          const btVector3 q = ground_in_solid(g);
          if (std::fabs(q.x()) > half.x() || std::fabs(q.y()) > half.y() || std::fabs(q.z()) > half.z()) continue;
          btVector3 on_plane, n;
          if (!terrain->surface_below(g, on_plane, n)) continue;
          // How far the box must rise along the terrain's normal to clear this point.
          const btVector3 n_solid = ground_in_solid.getBasis() * n;
          const btVector3 lowest(n_solid.x() > 0 ? -half.x() : half.x(), n_solid.y() > 0 ? -half.y() : half.y(),
                                 n_solid.z() > 0 ? -half.z() : half.z());
          const float depth = -(q - lowest).dot(n_solid);
          if (too_deep(depth)) continue;
          // The box's face lies that far below the grid point.
          add(result, ground_pose.getBasis() * n, ground_pose(g + n * depth), depth);
        }
    }
    if (owns_manifold_) result->refreshContactPoints();
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_ && owns_manifold_) manifolds.push_back(manifold_);
  }

 private:
  // One contact given from the solid's side: `normal` points from the ground to the
  // solid, `solid_point` is on the solid, `depth` is negative when they overlap.
  void add(btManifoldResult* result, const btVector3& normal, const btVector3& solid_point, float depth) const {
    if (swapped_) {
      // Bullet wants the normal on body 1 (the solid) and the point on body 1.
      result->addContactPoint(-normal, solid_point, depth);
    } else {
      // Normal on body 1 (the ground) pointing at body 0, and the point on the ground.
      result->addContactPoint(normal, solid_point - normal * depth, depth);
    }
  }

  btPersistentManifold* manifold_;
  bool owns_manifold_ = false;
  bool swapped_;
};

}  // namespace

struct TerrainContacts::Create final : btCollisionAlgorithmCreateFunc {
  explicit Create(bool swap) { m_swapped = swap; }
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TerrainAlgorithm));
    return new (memory) TerrainAlgorithm(ci, body0, body1, m_swapped);
  }
};

TerrainContacts::TerrainContacts(btCollisionDispatcher& dispatcher)
    : straight_(new Create(false)), swapped_(new Create(true)) {
  for (int convex : {int(BOX_SHAPE_PROXYTYPE), int(CONVEX_HULL_SHAPE_PROXYTYPE)}) {
    dispatcher.registerCollisionCreateFunc(convex, TERRAIN_SHAPE_PROXYTYPE, straight_);
    dispatcher.registerCollisionCreateFunc(TERRAIN_SHAPE_PROXYTYPE, convex, swapped_);
  }
}

TerrainContacts::~TerrainContacts() {
  delete straight_;
  delete swapped_;
}

}  // namespace engine::physics_internal
