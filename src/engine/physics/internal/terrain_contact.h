// Contacts between boxes (or convex hulls) and height-field terrain. Bullet's generic
// path tests every triangle under a box with GJK and EPA, about 100 microseconds per
// tank on our terrain; this test takes the box's corners against the surface below
// them and the terrain's grid points inside the box, which is what a tank resting or
// driving on the ground needs. Internal to the physics module.
#pragma once

#include "engine/physics/internal/bullet.h"

namespace engine::physics_internal {

// Our height field: Bullet's, with its grid size readable.
class TerrainShape final : public btHeightfieldTerrainShape {
 public:
  using btHeightfieldTerrainShape::btHeightfieldTerrainShape;
  int samples_x() const { return m_heightStickWidth; }
  int samples_z() const { return m_heightStickLength; }
  // Grid point (i, j) in the shape's frame; what Bullet's getVertex gives, read directly
  // from our float samples.
  btVector3 point(int i, int j) const {
    const btVector3& s = m_localScaling;
    return btVector3((float(i) - m_width * 0.5f) * s.x(), m_heightfieldDataFloat[j * m_heightStickWidth + i] - m_localOrigin.y(),
                     (float(j) - m_length * 0.5f) * s.z());
  }
  // The surface under a point of the shape's frame: false outside the grid.
  bool surface_below(const btVector3& local, btVector3& on_plane, btVector3& normal) const;
  // True when a point of the shape's frame is surely farther than `clearance` from the
  // surface below it, measured along that surface's normal (what surface_below's plane
  // gives), without working the plane out: the point rises above the highest corner of
  // its grid cell by enough to make up for the steepest triangle the cell can hold.
  // False when unsure or outside the grid.
  bool surely_clear_above(const btVector3& local, float clearance) const;
};

// Puts the terrain contact test in place of Bullet's for boxes and hulls against
// TerrainShape. Keep it alive as long as the dispatcher.
class TerrainContacts {
 public:
  explicit TerrainContacts(btCollisionDispatcher& dispatcher);
  ~TerrainContacts();
  TerrainContacts(const TerrainContacts&) = delete;
  TerrainContacts& operator=(const TerrainContacts&) = delete;

 private:
  struct Create;
  Create* straight_;
  Create* swapped_;
};

}  // namespace engine::physics_internal
