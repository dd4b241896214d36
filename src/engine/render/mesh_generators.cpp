/*
 * Generates low-poly solids, machine parts, plants, rocks and a tank, and looks them up by name
 * from JSON. Shape functions compute corner points and pass them to a MeshBuilder, mostly through
 * facing_triangle, which settles the winding from an outward hint. Parts built along +Y are turned
 * and placed with append before build() returns the mesh. Seeded shapes take their random draws
 * from one generator in sequence, so adding or removing a draw changes the later ones for the same
 * seed. from_spec finds the generator in a table and runs it with Params, which supplies defaults
 * and keeps the first error.
 */
#include "engine/render/mesh_generators.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "engine/core/internal/json.h"
#include "engine/math/random.h"

namespace engine::meshes {

namespace {

// Adds a triangle whose front faces `outward`: the corners are swapped when the given
// order would face the other way, so that generators can list corners in any order.
void facing_triangle(MeshBuilder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 outward, Color color) {
  // Only the sign matters, so `outward` need not be unit length or exact. With p0 at the origin,
  // p1 = (1, 0, 0), p2 = (0, 0, 1) and outward up, the cross product is (0, -1, 0) and the corners
  // are swapped.
  if (Vec3::dot(Vec3::cross(p1 - p0, p2 - p0), outward) < 0) std::swap(p1, p2);
  b.triangle(p0, p1, p2, color);
}

// The corners must run around the edge, in either direction, because the quad is cut along p0 to
// p2. Each half settles its own winding, so a slightly bent quad still faces outward.
void facing_quad(MeshBuilder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 outward, Color color) {
  facing_triangle(b, p0, p1, p2, outward, color);
  facing_triangle(b, p0, p2, p3, outward, color);
}

// Angle 0 lies on +X and a quarter turn on +Z. The Vec2 outlines below use the same layout, with
// their y holding Z.
Vec3 ring_point(float radius, float angle, float y) { return {radius * std::cos(angle), y, radius * std::sin(angle)}; }

// A prism along +Y from y0 to y1 whose cross-section is a closed polygon in XZ (points
// in order around the axis). Caps on both ends (fans from the middle).
void prism(MeshBuilder& b, const std::vector<Vec2>& outline_bottom, const std::vector<Vec2>& outline_top, float y0,
           float y1, Color side, Color cap) {
  // outline_top is read with the same indices, so it needs at least as many points as
  // outline_bottom, and n must be above 0 for the divisions below.
  const std::size_t n = outline_bottom.size();
  Vec3 mid_b, mid_t;
  for (std::size_t i = 0; i < n; ++i) {
    mid_b += Vec3{outline_bottom[i].x, y0, outline_bottom[i].y};
    mid_t += Vec3{outline_top[i].x, y1, outline_top[i].y};
  }
  mid_b /= float(n);
  mid_t /= float(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Vec3 a{outline_bottom[i].x, y0, outline_bottom[i].y}, bb{outline_bottom[j].x, y0, outline_bottom[j].y};
    const Vec3 c{outline_top[j].x, y1, outline_top[j].y}, d{outline_top[i].x, y1, outline_top[i].y};
    // Points from the middle of the prism to the middle of this side. Dropping y leaves a purely
    // sideways hint, so a taper does not affect it; the outline has to surround its own middle for
    // the hint to hold.
    Vec3 out = (a + bb + c + d) * 0.25f - (mid_b + mid_t) * 0.5f;
    out.y = 0;
    facing_quad(b, a, bb, c, d, out, side);
    // Each outline edge yields two side triangles and one in each cap, so a hexagon makes 24
    // triangles.
    facing_triangle(b, mid_t, d, c, Vec3::up(), cap);
    facing_triangle(b, mid_b, a, bb, Vec3::down(), cap);
  }
}

// A closed profile in the YZ plane extruded along X from x0 to x1.
void extrude_x(MeshBuilder& b, const std::vector<Vec2>& profile_zy, float x0, float x1, Color side, Color cap) {
  // The profile stores Z in x and height in y: the point (-1.25, 0.12) becomes z = -1.25, y =
  // 0.12. x0 must be the smaller X, because the cap at x0 is made to face left and the one at x1
  // right.
  const std::size_t n = profile_zy.size();
  Vec2 mid;
  for (auto p : profile_zy) mid += p;
  mid = mid / float(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Vec3 a{x0, profile_zy[i].y, profile_zy[i].x}, bb{x0, profile_zy[j].y, profile_zy[j].x};
    const Vec3 c{x1, profile_zy[j].y, profile_zy[j].x}, d{x1, profile_zy[i].y, profile_zy[i].x};
    // The hint runs from the average of the profile points to the middle of this edge. That suits
    // convex profiles; a deep notch could place an edge on the wrong side of the average.
    const Vec2 edge_mid = (profile_zy[i] + profile_zy[j]) * 0.5f - mid;
    facing_quad(b, a, bb, c, d, Vec3{0, edge_mid.y, edge_mid.x}, side);
    const Vec3 m0{x0, mid.y, mid.x}, m1{x1, mid.y, mid.x};
    facing_triangle(b, m0, a, bb, Vec3::left(), cap);
    facing_triangle(b, m1, d, c, Vec3::right(), cap);
  }
}

void add_box(MeshBuilder& b, Vec3 lo, Vec3 hi, Color color) {
  const Vec3 c = (lo + hi) * 0.5f;
  // The bits of the corner number choose the high side: bit 0 for X, bit 1 for Y, bit 2 for Z.
  // Corner 5 is (hi.x, lo.y, hi.z).
  auto p = [&](int i) { return Vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}; };
  // Neighbouring entries in a row differ in one bit, so each list walks around its face as
  // facing_quad requires; reordering a row could make the two triangles overlap.
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (auto& f : faces) {
    // The hint is taken from the corners themselves, so faces still point outward when hi is below
    // lo on an axis.
    const Vec3 m = (p(f[0]) + p(f[1]) + p(f[2]) + p(f[3])) * 0.25f;
    facing_quad(b, p(f[0]), p(f[1]), p(f[2]), p(f[3]), m - c, color);
  }
}

// A cylinder or frustum along +Y between y0 (radius r0) and y1 (radius r1).
void add_frustum(MeshBuilder& b, float r0, float r1, float y0, float y1, int segments, Color side, Color cap,
                 bool cap_bottom = true, bool cap_top = true) {
  // Fewer than three segments would enclose no volume.
  segments = std::max(segments, 3);
  const Vec3 axis_mid{0, (y0 + y1) * 0.5f, 0};
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
    const Vec3 p0 = ring_point(r0, a0, y0), p1 = ring_point(r0, a1, y0);
    const Vec3 p2 = ring_point(r1, a1, y1), p3 = ring_point(r1, a0, y1);
    Vec3 out = (p0 + p1 + p2 + p3) * 0.25f - axis_mid;
    // A wide base and narrow top tilt the hint upward, and the reverse tilts it downward: r0 = 1
    // and r1 = 0 give +0.5.
    out.y = (r0 - r1) * 0.5f;  // a cone's sides lean inward
    // A radius of practically zero shrinks that ring to a point, so each segment needs one side
    // triangle instead of two, and the cap at that end is left out.
    if (r1 <= 1e-6f) facing_triangle(b, p0, p1, p3, out, side);
    else if (r0 <= 1e-6f) facing_triangle(b, p0, p2, p3, out, side);
    else facing_quad(b, p0, p1, p2, p3, out, side);
    if (cap_bottom && r0 > 1e-6f) facing_triangle(b, {0, y0, 0}, p0, p1, Vec3::down(), cap);
    if (cap_top && r1 > 1e-6f) facing_triangle(b, {0, y1, 0}, p3, p2, Vec3::up(), cap);
  }
}

// A cylinder lying along X (wheels, barrels), centred on `centre`.
void add_cylinder_x(MeshBuilder& b, Vec3 centre, float radius, float length, int segments, Color side, Color cap) {
  MeshBuilder tmp;
  // Centred on the origin first, so that the translation in the matrix below puts the middle of
  // the cylinder at `centre`.
  add_frustum(tmp, radius, radius, -length * 0.5f, length * 0.5f, segments, side, cap);
  // +Y to +X: (x, y, z) -> (y, -x, z), a proper rotation.
  Mat4 m;
  // Entries not set here rely on Mat4 starting as the identity; z passes through only because
  // at(2, 2) is 1. The determinant is +1, so append does not take its mirrored path.
  m.at(0, 0) = 0; m.at(0, 1) = 1;
  m.at(1, 0) = -1; m.at(1, 1) = 0;
  m.at(0, 3) = centre.x; m.at(1, 3) = centre.y; m.at(2, 3) = centre.z;
  b.append(tmp, m);
}

// A ring-shaped flat face in a plane y between two closed outlines with the same
// number of points (outer and inner), facing `normal_y` (+1 up, -1 down).
void ring_face(MeshBuilder& b, const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, float y, float normal_y,
               Color color) {
  // inner is indexed along with outer, and matching indices should lie at about the same angle, or
  // the strips between the outlines twist across each other.
  const std::size_t n = outer.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    facing_quad(b, {inner[i].x, y, inner[i].y}, {outer[i].x, y, outer[i].y}, {outer[j].x, y, outer[j].y},
                {inner[j].x, y, inner[j].y}, {0, normal_y, 0}, color);
  }
}

// Vertical walls along a closed outline from y0 to y1, facing away from (or toward) the axis.
void outline_walls(MeshBuilder& b, const std::vector<Vec2>& outline, float y0, float y1, bool face_out, Color color) {
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Vec2 e = outline[j] - outline[i];
    // The wall's normal is square to the edge; pick the side away from the axis.
    Vec3 out{e.y, 0, -e.x};
    const Vec2 mid = (outline[i] + outline[j]) * 0.5f;
    // The axis is the origin, so the outline has to wind around it. For the edge from (1, 0) to
    // (0, 1) the candidate is (1, 0, 1) and the middle is (0.5, 0.5); the dot product is 1 and the
    // side is kept.
    if (Vec3::dot(out, Vec3{mid.x, 0, mid.y}) < 0) out = -out;
    if (!face_out) out = -out;
    facing_quad(b, {outline[i].x, y0, outline[i].y}, {outline[j].x, y0, outline[j].y},
                {outline[j].x, y1, outline[j].y}, {outline[i].x, y1, outline[i].y}, out, color);
  }
}

// The first point is not repeated at the end; the users of an outline close it with (i + 1) % n.
std::vector<Vec2> circle(float radius, int segments, float phase = 0) {
  std::vector<Vec2> pts;
  for (int i = 0; i < segments; ++i) {
    const float a = phase + 2 * kPi * float(i) / float(segments);
    pts.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return pts;
}

// Factors above 1 brighten, and each channel is clamped on its own, so a strong channel can
// saturate while the others still rise. Alpha is kept.
Color shade(Color c, float f) { return {clamp01(c.r * f), clamp01(c.g * f), clamp01(c.b * f), c.a}; }

Color mix(Color a, Color b, float t) { return Color::lerp(a, b, t); }

}  // namespace

MeshRef box(Vec3 size, Color color) {
  MeshBuilder b;
  add_box(b, size * -0.5f, size * 0.5f, color);
  return b.build();
}

MeshRef cylinder(float radius, float height, int segments, Color color) {
  MeshBuilder b;
  add_frustum(b, radius, radius, -height * 0.5f, height * 0.5f, segments, color, color);
  return b.build();
}

MeshRef cone(float radius, float height, int segments, Color color) {
  MeshBuilder b;
  // The zero top radius selects the pointed branch of add_frustum: 12 segments give 12 sides and
  // 12 base triangles.
  add_frustum(b, radius, 0, -height * 0.5f, height * 0.5f, segments, color, color);
  return b.build();
}

namespace {
// Positions of a latitude/longitude sphere grid; rings + 1 rows of segments points.
std::vector<std::vector<Vec3>> sphere_grid(float radius, int rings, int segments) {
  std::vector<std::vector<Vec3>> rows;
  for (int r = 0; r <= rings; ++r) {
    // Row 0 is the bottom pole, because the height is -cos(theta). In both pole rows the points
    // practically coincide, yet they stay separate entries, which is why callers that jitter the
    // grid must merge them again.
    const float theta = kPi * float(r) / float(rings);
    std::vector<Vec3> row;
    for (int s = 0; s < segments; ++s) {
      const float phi = 2 * kPi * float(s) / float(segments);
      row.push_back({radius * std::sin(theta) * std::cos(phi), -radius * std::cos(theta),
                     radius * std::sin(theta) * std::sin(phi)});
    }
    rows.push_back(row);
  }
  return rows;
}

void grid_faces(MeshBuilder& b, const std::vector<std::vector<Vec3>>& rows, Vec3 centre,
                const std::function<Color(Vec3 face_centre)>& color_of) {
  // Takes at least one row, with the same number of points in each. Columns wrap through `t`, so
  // the seam point is not stored twice.
  const int rings = int(rows.size()) - 1;
  const int segments = int(rows[0].size());
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const int t = (s + 1) % segments;
      const Vec3 a = rows[r][s], bb = rows[r][t], c = rows[r + 1][t], d = rows[r + 1][s];
      // In the pole rows the shared point counts twice here, which pulls the middle toward the
      // pole. It serves only as the facing hint and as the input to color_of, so that does not
      // move any corner.
      const Vec3 m = (a + bb + c + d) * 0.25f;
      const Color col = color_of(m);
      // In the bottom row a and bb are the same point, and in the top row c and d are, so one
      // triangle fills the cell there. Passing poles that are not merged would leave gaps.
      if (r == 0) facing_triangle(b, a, c, d, m - centre, col);  // the bottom row meets in a point
      else if (r == rings - 1) facing_triangle(b, a, bb, c, m - centre, col);
      else facing_quad(b, a, bb, c, d, m - centre, col);
    }
}
}  // namespace

MeshRef sphere(float radius, int rings, int segments, Color color) {
  // Two rings are the least that give both a bottom and a top pole row. With 6 rings and 10
  // segments there are two pole rows of 10 triangles and four rows of 20, 100 in all.
  rings = std::max(rings, 2);
  segments = std::max(segments, 3);
  MeshBuilder b;
  grid_faces(b, sphere_grid(radius, rings, segments), Vec3::zero(), [&](Vec3) { return color; });
  return b.build();
}

MeshRef gear(float radius, float thickness, int teeth, Color color) {
  teeth = std::max(teeth, 3);
  const float tip = radius, root = radius * 0.78f, hub = radius * 0.28f;
  std::vector<Vec2> outline, hole;
  for (int i = 0; i < teeth; ++i) {
    const float a = 2 * kPi * float(i) / float(teeth), step = 2 * kPi / float(teeth);
    // Root, flank up, tip, flank down: a trapezoid tooth over each step.
    const float angles[4] = {a, a + step * 0.2f, a + step * 0.45f, a + step * 0.65f};
    // With ten teeth the step is 36 degrees: the first tooth uses 0, 7.2, 16.2 and 23.4 degrees
    // and the valley runs on to 36. The flanks must keep some angular width, since outline_walls
    // cannot tell the outer side of an edge that points straight at the axis.
    const float radii[4] = {root, tip, tip, root};
    for (int k = 0; k < 4; ++k) {
      outline.push_back({radii[k] * std::cos(angles[k]), radii[k] * std::sin(angles[k])});
      // The hole gets a point at each outline angle, so the two lists pair up index by index in
      // ring_face.
      hole.push_back({hub * std::cos(angles[k]), hub * std::sin(angles[k])});
    }
  }
  MeshBuilder b;
  const float y0 = -thickness * 0.5f, y1 = thickness * 0.5f;
  const Color face = color, side = shade(color, 0.8f), inner = shade(color, 0.55f);
  ring_face(b, outline, hole, y1, 1, face);
  ring_face(b, outline, hole, y0, -1, face);
  outline_walls(b, outline, y0, y1, true, side);
  outline_walls(b, hole, y0, y1, false, inner);
  return b.build();
}

MeshRef hex_prism(float radius, float height, float hole_radius, Color color) {
  MeshBuilder b;
  // The phase puts corners at 30, 90, 150 degrees and so on, which leaves flat sides facing +X and
  // -X.
  const auto outer = circle(radius, 6, kPi / 6);
  const float y0 = -height * 0.5f, y1 = height * 0.5f;
  if (hole_radius <= 0) {
    prism(b, outer, outer, y0, y1, shade(color, 0.85f), color);
  } else {
    // Twelve points around the hole so that each hex edge meets two of them.
    std::vector<Vec2> outer12, hole12 = circle(hole_radius, 12, 0);
    for (int i = 0; i < 12; ++i) {
      // Even entries are the hex corners and odd ones the edge middles: i = 3 takes the middle
      // between corners 1 and 2. The inner % 6 closes the last edge.
      const Vec2 a = outer[i / 2], c = outer[(i / 2 + 1) % 6];
      outer12.push_back(i % 2 == 0 ? a : (a + c) * 0.5f);
    }
    // The hole points must follow the outline's angles for the ring faces to be clean.
    for (int i = 0; i < 12; ++i) {
      // Outline point 0 sits at 30 degrees but the hole circle began at 0, so without this the
      // hole would be turned by one step. The hole fits inside the flat sides while hole_radius is
      // below cos(30 degrees), about 0.866, times the radius.
      const Vec2 o = outer12[i];
      const float ang = std::atan2(o.y, o.x);
      hole12[i] = {hole_radius * std::cos(ang), hole_radius * std::sin(ang)};
    }
    ring_face(b, outer12, hole12, y1, 1, color);
    ring_face(b, outer12, hole12, y0, -1, color);
    outline_walls(b, outer12, y0, y1, true, shade(color, 0.85f));
    outline_walls(b, hole12, y0, y1, false, shade(color, 0.5f));
  }
  return b.build();
}

MeshRef bolt(float size, Color color) {
  MeshBuilder b;
  const float head_h = size * 0.32f, shank_h = size * 0.75f;
  // Centres the whole bolt on the origin. At size 1 the head spans 0.215 to 0.535 and the shank
  // runs down to -0.535.
  const float top = (head_h + shank_h) * 0.5f, head_bottom = top - head_h, bottom = -top;
  const auto hex = circle(size * 0.5f, 6, kPi / 6);
  prism(b, hex, hex, head_bottom, top, shade(color, 0.85f), color);
  // Shank with thread rings.
  const int rings = 4;
  const float seg = (head_bottom - bottom) / float(rings);
  for (int i = 0; i < rings; ++i) {
    // Each ring is two frustums, widening from 0.2 to 0.24 of the size and narrowing again.
    // Neighbouring rings meet at equal radii, so only the lowest needs a bottom cap and only the
    // last a top cap.
    const float y0 = bottom + seg * float(i), y1 = y0 + seg;
    add_frustum(b, size * 0.2f, size * 0.24f, y0, y0 + seg * 0.5f, 8, shade(color, 0.75f), shade(color, 0.7f), i == 0,
                false);
    add_frustum(b, size * 0.24f, size * 0.2f, y0 + seg * 0.5f, y1, 8, shade(color, 0.9f), shade(color, 0.7f), false,
                i == rings - 1);
  }
  return b.build();
}

MeshRef shell(float length, Color color) {
  MeshBuilder along_y;
  const float r = length * 0.18f;
  const float body = length * 0.62f;
  // At length 1 the casing runs from -0.5 to 0.12 and the nose from there to 0.5. The joint has
  // equal radii and is left uncapped on both sides.
  add_frustum(along_y, r, r, -length * 0.5f, -length * 0.5f + body, 8, color, shade(color, 0.7f), true, false);
  add_frustum(along_y, r, 0, -length * 0.5f + body, length * 0.5f, 8, shade(color, 1.15f), color, false, false);
  // +Y to -X: (x, y, z) -> (-y, x, z).
  Mat4 m;
  // The nose at y = length / 2 ends at x = -length / 2, so a shell points along -X, as the tank
  // barrel does. The unset entries again rely on an identity start.
  m.at(0, 0) = 0; m.at(0, 1) = -1;
  m.at(1, 0) = 1; m.at(1, 1) = 0;
  MeshBuilder b;
  b.append(along_y, m);
  return b.build();
}

namespace {

// A thin frustum from `from` to `to` (branches, arms, fronds' ribs).
void add_limb(MeshBuilder& b, Vec3 from, Vec3 to, float r0, float r1, int segments, Color side) {
  const Vec3 d = to - from;
  const float len = d.length();
  // Keeps the division by len below away from zero; a limb this short simply adds nothing.
  if (len < 1e-4f) return;
  MeshBuilder piece;
  add_frustum(piece, r0, r1, 0, len, segments, side, shade(side, 0.8f));
  // The piece starts at y = 0 and not at its middle, so after the turn r0 sits at `from` and r1 at
  // `to`.
  b.append(piece, Mat4::trs(from, Quat::from_to(Vec3::up(), d / len), Vec3::one()));
}

// A leaf blade seen from both sides: a flat strip from `root` along `dir`, bent down.
void add_frond(MeshBuilder& b, Vec3 root, Vec3 dir, float length, float width, float droop, Color color) {
  // The blade's width is horizontal and square to dir. A dir that points straight up or down would
  // give a zero cross product and a blade with no width.
  const Vec3 side = Vec3::cross(Vec3::up(), dir).normalized() * (width * 0.5f);
  const int parts = 4;
  Vec3 prev = root;
  float prev_w = 0.3f;
  for (int i = 1; i <= parts; ++i) {
    const float t = float(i) / float(parts);
    // The bend grows with the square of t: halfway along, the blade has dropped a quarter of
    // `droop`, and at the tip the full amount.
    const Vec3 p = root + dir * (length * t) + Vec3{0, -droop * t * t, 0};
    // Half widths at the four steps are about 0.91, 1.2, 0.91 and 0 times `side`, so the last part
    // closes to a point.
    const float w = i == parts ? 0.0f : std::sin(t * kPi) + 0.2f;
    const Color c = shade(color, 0.85f + 0.2f * t);
    const Vec3 a0 = prev - side * prev_w, a1 = prev + side * prev_w, b0 = p - side * w, b1 = p + side * w;
    // The same four corners go in twice in opposite orders, which gives each side its own normal
    // and shade. These quads bypass facing_quad, so the order matters here.
    b.quad(a0, a1, b1, b0, c);
    b.quad(a0, b0, b1, a1, shade(c, 0.8f));  // the underside
    prev = p;
    prev_w = w;
  }
}

Color leaf_colour(Random& rng, std::optional<Color> leaf) {
  // Drawn before the test, so that a hint changes the colour but not the number of draws made in
  // this function.
  const float hue = rng.range(0.0f, 1.0f);
  if (leaf) return mix(shade(*leaf, 0.88f), shade(*leaf, 1.1f), hue);
  return mix(Color{0.20f, 0.55f, 0.22f}, Color{0.42f, 0.66f, 0.20f}, hue);
}

}  // namespace

MeshRef tree(std::uint32_t seed, TreeStyle style, float height, std::optional<Color> leaf_hint) {
  Random rng(seed);
  MeshBuilder b;
  const Color bark = style == TreeStyle::Dead ? Color{0.42f, 0.36f, 0.30f} : Color{0.45f, 0.30f, 0.18f};
  const bool pine = style == TreeStyle::Pine || style == TreeStyle::SnowyPine;
  // At height 5 the trunk is 1.5 high for pines, 2.75 for a dead tree and 2.1 for a round one.
  const float trunk_h = height * (pine ? 0.3f : (style == TreeStyle::Dead ? 0.55f : 0.42f));
  add_frustum(b, height * 0.07f, height * 0.05f, 0, trunk_h, 6, bark, shade(bark, 0.8f));
  // A snowy pine without a hint does not call leaf_colour and so makes one draw fewer; giving it a
  // hint shifts the draws that follow for the same seed.
  const Color leaf = style == TreeStyle::SnowyPine && !leaf_hint ? Color{0.16f, 0.36f, 0.26f} : leaf_colour(rng, leaf_hint);
  if (pine) {
    const int tiers = 3;
    float y = trunk_h * 0.8f, r = height * 0.32f;
    // Each tier starts half a tier above the last, so the third tip lands exactly on `height`. At
    // height 5, y starts at 1.2 and tier_h is 1.9, which gives tips at 3.1, 4.05 and 5.
    const float tier_h = (height - y) / 2.0f;
    const Color snow{0.95f, 0.97f, 1.0f};
    for (int i = 0; i < tiers; ++i) {
      const int segs = 7 + int(rng.range(0, 2));
      add_frustum(b, r, 0, y, y + tier_h, segs, shade(leaf, 0.85f + 0.1f * float(i)), shade(leaf, 0.6f));
      // Snow on each tier's upper half, a little proud of the needles.
      if (style == TreeStyle::SnowyPine)
        add_frustum(b, r * 0.56f, 0, y + tier_h * 0.46f, y + tier_h * 1.02f, segs, shade(snow, 0.96f - 0.03f * float(i)),
                    shade(snow, 0.85f));
      y += tier_h * 0.5f;
      r *= 0.72f;
    }
  } else if (style == TreeStyle::Dead) {
    // Bare branches reaching up and out from the top of the trunk.
    const int branches = 3 + int(rng.range(0, 2));
    for (int i = 0; i < branches; ++i) {
      const float a = rng.range(0.0f, 2 * kPi);
      // Starts within the upper part of the trunk, so a branch is always rooted in wood. The
      // steepest and longest branch can end at 0.55 + 1.6 * 0.34, about 1.09 times the height, a
      // little above the middle stem.
      const float y0 = trunk_h * rng.range(0.55f, 1.0f);
      const Vec3 from{0, y0, 0};
      const Vec3 to = from + Vec3{std::cos(a), rng.range(0.9f, 1.6f), std::sin(a)} * (height * rng.range(0.22f, 0.34f));
      add_limb(b, from, to, height * 0.035f, height * 0.01f, 5, shade(bark, rng.range(0.85f, 1.05f)));
    }
    // The middle stem continues from the trunk's top radius, height * 0.05, up to the requested
    // height.
    add_limb(b, {0, trunk_h, 0}, {0, height, 0}, height * 0.05f, height * 0.012f, 5, bark);
  } else {
    // A lumpy crown: a coarse sphere with its points pushed in and out.
    const float cr = height * 0.3f;
    auto rows = sphere_grid(cr, 4, 7);
    // The jitter brings the bottom pole no nearer to the centre than 0.85 * cr, which is just the
    // lift used here. The crown therefore always reaches down to the trunk top and leaves no gap.
    const Vec3 centre{0, trunk_h + cr * 0.85f, 0};
    for (auto& row : rows)
      for (auto& p : row) p = p * rng.range(0.85f, 1.12f) + centre;
    // Keep the poles single points so that the crown stays closed.
    for (auto& p : rows.front()) p = rows.front()[0];
    for (auto& p : rows.back()) p = rows.back()[0];
    // Shades by height within the crown: a face at the centre's level gets 0.8, and one half a
    // crown radius higher gets 0.975.
    grid_faces(b, rows, centre, [&](Vec3 m) { return shade(leaf, 0.8f + 0.35f * (m.y - centre.y) / cr); });
  }
  return b.build();
}

MeshRef cactus(std::uint32_t seed, float height) {
  Random rng(seed);
  MeshBuilder b;
  const Color green{0.36f, 0.55f, 0.30f};
  const float r = height * 0.09f;
  // No top cap is needed, because the rounded end below continues from the same radius, r * 0.9.
  add_frustum(b, r, r * 0.9f, 0, height * 0.92f, 8, green, shade(green, 0.8f), true, false);
  add_frustum(b, r * 0.9f, r * 0.3f, height * 0.92f, height, 8, shade(green, 1.08f), green, false, false);
  // One or two arms: out, then up, each with a round top.
  const int arms = 1 + int(rng.range(0.0f, 1.99f));
  for (int i = 0; i < arms; ++i) {
    // The second arm grows to the opposite side; the angle moves either one by at most 0.4 radians
    // from the X axis.
    const float side = i == 0 ? 1.0f : -1.0f;
    const float a = rng.range(-0.4f, 0.4f);
    const Vec3 out{std::cos(a) * side, 0, std::sin(a)};
    const float y = height * rng.range(0.35f, 0.55f);
    const Vec3 elbow = Vec3{0, y, 0} + out * (r * 2.4f);
    // Begins on the trunk's axis, so the open joint is buried inside the trunk.
    add_limb(b, {0, y - r * 0.2f, 0}, elbow, r * 0.62f, r * 0.6f, 6, shade(green, 0.95f));
    const Vec3 top = elbow + Vec3{0, height * rng.range(0.22f, 0.32f), 0};
    // Starts half a trunk radius below the elbow so that the two limbs overlap at the bend. The
    // tallest arm ends at 0.55 + 0.32 + 0.045 = 0.915 of the height, below the cactus's own top.
    add_limb(b, elbow - Vec3{0, r * 0.5f, 0}, top, r * 0.6f, r * 0.5f, 6, green);
    add_limb(b, top, top + Vec3{0, r * 0.5f, 0}, r * 0.5f, r * 0.15f, 6, shade(green, 1.08f));
  }
  return b.build();
}

MeshRef palm(std::uint32_t seed, float height) {
  Random rng(seed);
  MeshBuilder b;
  const Color bark{0.58f, 0.46f, 0.30f};
  const Color frond{0.30f, 0.58f, 0.22f};
  // The trunk leans and curves: stacked rings, each a little further out.
  const float lean_a = rng.range(0.0f, 2 * kPi);
  const Vec3 lean{std::cos(lean_a), 0, std::sin(lean_a)};
  const int rings = 6;
  Vec3 prev{0, 0, 0};
  for (int i = 1; i <= rings; ++i) {
    const float t = float(i) / float(rings);
    // The lean grows with the square of t: at height 6 the trunk is 0.27 off its foot halfway up
    // and 1.08 at the top.
    const Vec3 p = Vec3{0, height * t, 0} + lean * (height * 0.18f * t * t);
    // A ring begins 0.0025 * height wider than the one beneath it ends, which leaves a small step
    // at each joint.
    add_limb(b, prev, p, height * (0.055f - 0.015f * t), height * (0.05f - 0.015f * t), 6,
             shade(bark, i % 2 ? 1.0f : 0.86f));
    prev = p;
  }
  const int fronds = 7;
  for (int i = 0; i < fronds; ++i) {
    // Seven fronds are about 51 degrees apart and each moves by at most 11.5, so neighbours cannot
    // swap places.
    const float a = 2 * kPi * float(i) / float(fronds) + rng.range(-0.2f, 0.2f);
    // The limited upward part keeps dir well away from vertical, as add_frond needs to find the
    // blade's width. `prev` now holds the top of the trunk.
    const Vec3 dir = Vec3{std::cos(a), rng.range(0.15f, 0.35f), std::sin(a)}.normalized();
    add_frond(b, prev, dir, height * rng.range(0.42f, 0.52f), height * 0.09f, height * 0.22f,
              shade(frond, rng.range(0.85f, 1.1f)));
  }
  return b.build();
}

MeshRef bush(std::uint32_t seed, float size, Color color) {
  Random rng(seed);
  MeshBuilder b;
  // The truncated draw is 0, 1 or 2, so a bush has two to four lumps.
  const int lumps = 2 + int(rng.range(0.0f, 2.99f));
  for (int i = 0; i < lumps; ++i) {
    const float r = size * rng.range(0.32f, 0.45f);
    // Lifted by 0.75 r while the flattened lump reaches 0.68 to 0.9 r down, so its lowest point
    // stays close to the ground, slightly above or below it.
    const Vec3 centre{rng.range(-0.3f, 0.3f) * size, r * 0.75f, rng.range(-0.3f, 0.3f) * size};
    auto rows = sphere_grid(r, 3, 6);
    for (auto& row : rows)
      for (auto& p : row) p = Vec3{p.x, p.y * 0.8f, p.z} * rng.range(0.85f, 1.12f) + centre;
    // The jitter has spread the copies of each pole, so they are merged again before grid_faces
    // treats them as one point.
    for (auto& p : rows.front()) p = rows.front()[0];
    for (auto& p : rows.back()) p = rows.back()[0];
    const Color c = shade(color, rng.range(0.88f, 1.08f));
    grid_faces(b, rows, centre, [&](Vec3 m) { return shade(c, 0.8f + 0.3f * (m.y - centre.y) / r); });
  }
  return b.build();
}

MeshRef reeds(std::uint32_t seed, float height, Color color) {
  Random rng(seed);
  MeshBuilder b;
  const int blades = 9;
  for (int i = 0; i < blades; ++i) {
    const float a = rng.range(0.0f, 2 * kPi), d = rng.range(0.0f, height * 0.18f);
    const Vec3 root{std::cos(a) * d, 0, std::sin(a) * d};
    const float h = height * rng.range(0.6f, 1.0f);
    // The tip leans away from the middle of the clump by 15 percent of the blade's height. Of the
    // nine blades, numbers 0, 3 and 6 also get a head over their last 18 percent.
    const Vec3 tip = root + Vec3{std::cos(a) * h * 0.15f, h, std::sin(a) * h * 0.15f};
    // Three sides and a zero end radius make a blade of only six triangles, base included.
    add_limb(b, root, tip, height * 0.025f, 0.0f, 3, shade(color, rng.range(0.8f, 1.1f)));
    // Some carry a brown head.
    if (i % 3 == 0) add_limb(b, tip - (tip - root) * 0.18f, tip, height * 0.035f, height * 0.02f, 4, Color{0.45f, 0.32f, 0.2f});
  }
  return b.build();
}

MeshRef rock(std::uint32_t seed, float size, Color color) {
  Random rng(seed);
  auto rows = sphere_grid(size * 0.5f, 4, 6);
  for (auto& row : rows)
    for (auto& p : row) {
      // Each axis is stretched by its own draw, which gives the uneven faces. Height is also cut
      // to 0.7.
      p = Vec3{p.x * rng.range(0.75f, 1.2f), p.y * 0.7f * rng.range(0.8f, 1.1f), p.z * rng.range(0.75f, 1.2f)};
      // The bottom pole lies 0.28 to 0.385 of the size under the middle, so after this lift it is
      // always 0.03 to 0.135 of the size below ground.
      p.y += size * 0.25f;  // resting on the ground, sunk a little
    }
  for (auto& p : rows.front()) p = rows.front()[0];
  for (auto& p : rows.back()) p = rows.back()[0];
  MeshBuilder b;
  // Must match the lift above, since the facing hints and the shading are both measured from this
  // point.
  const Vec3 centre{0, size * 0.25f, 0};
  grid_faces(b, rows, centre, [&](Vec3 m) { return shade(color, 0.85f + 0.3f * (m.y - centre.y) / size); });
  return b.build();
}

// ---- the tank ----------------------------------------------------------------------

namespace {

const Color kTrackColor{0.16f, 0.16f, 0.18f};
const Color kWheelColor{0.38f, 0.38f, 0.40f};
// The hull profile, the rear deck and the foot of the turret all use this height, so they move
// together when it changes.
constexpr float kHullTop = 0.78f;
constexpr float kTurretTop = 1.22f;

void tank_hull(MeshBuilder& b, Color body) {
  // Tracks: a side profile (z, y) with sloped ends, on both sides.
  const std::vector<Vec2> track = {{-1.25f, 0.12f}, {-1.35f, 0.35f}, {-1.2f, 0.58f}, {1.2f, 0.58f},
                                   {1.38f, 0.35f},  {1.25f, 0.12f},  {1.05f, 0.0f},  {-1.05f, 0.0f}};
  for (float side : {-1.0f, 1.0f}) {
    const float x0 = side * 0.62f, x1 = side * 0.98f;
    // On the left side x0 is -0.62 and x1 is -0.98; sorting them meets extrude_x's need for the
    // smaller X first.
    extrude_x(b, track, std::min(x0, x1), std::max(x0, x1), kTrackColor, shade(kTrackColor, 1.3f));
    for (int w = 0; w < 4; ++w) {
      const float z = -0.9f + 0.6f * float(w);
      // The wheels stand at z = -0.9, -0.3, 0.3 and 0.9. They span 0.97 to 1.03 in X, so they show
      // 0.05 beyond the track's outer face at 0.98.
      add_cylinder_x(b, {side * 1.0f, 0.3f, z}, 0.2f, 0.06f, 8, kWheelColor, shade(kWheelColor, 1.2f));
    }
    // Mudguards in the body colour over the tracks.
    add_box(b, {std::min(side * 0.58f, side * 1.02f), 0.58f, -1.25f}, {std::max(side * 0.58f, side * 1.02f), 0.64f, 1.25f},
            shade(body, 0.9f));
  }
  // The hull between the tracks: a side profile with a sloped glacis at the front (+Z).
  const std::vector<Vec2> hull = {{-1.2f, 0.22f}, {-1.28f, kHullTop}, {0.75f, kHullTop}, {1.32f, 0.5f}, {1.15f, 0.22f}};
  // The half width of 0.62 equals the inner edge of the tracks, which closes the gap between hull
  // and tracks.
  extrude_x(b, hull, -0.62f, 0.62f, body, shade(body, 0.85f));
  // Rear engine deck and a front light bar for detail.
  add_box(b, {-0.45f, kHullTop, -1.15f}, {0.45f, kHullTop + 0.06f, -0.6f}, shade(body, 0.7f));
  // At this height the sloped front is at about z = 1.22, so the lamp starts inside the hull and
  // stands out to 1.3.
  add_box(b, {-0.5f, 0.55f, 1.18f}, {-0.35f, 0.65f, 1.3f}, Color{1.0f, 0.9f, 0.55f});
  add_box(b, {0.35f, 0.55f, 1.18f}, {0.5f, 0.65f, 1.3f}, Color{1.0f, 0.9f, 0.55f});
}

void tank_turret(MeshBuilder& b, Color body) {
  // An eight-sided tapered turret, a little longer than wide.
  std::vector<Vec2> lower, upper;
  for (int i = 0; i < 8; ++i) {
    // The offset of an eighth of pi puts flat sides, not corners, toward the front, back, left and
    // right.
    const float a = kPi / 8 + 2 * kPi * float(i) / 8.0f;
    lower.push_back({0.62f * std::cos(a), 0.72f * std::sin(a) - 0.05f});
    // The top outline is smaller and set 0.03 further back than the lower one, so the front slopes
    // more than the rear. Both lists use the same angles, as prism pairs them by index.
    upper.push_back({0.48f * std::cos(a), 0.56f * std::sin(a) - 0.08f});
  }
  prism(b, lower, upper, kHullTop, kTurretTop, shade(body, 1.08f), shade(body, 1.15f));
  // Hatch on top.
  MeshBuilder hatch;
  add_frustum(hatch, 0.2f, 0.17f, 0, 0.08f, 8, shade(body, 0.75f), shade(body, 0.85f));
  b.append(hatch, Mat4::translation({0.12f, kTurretTop, -0.22f}));
}

void tank_barrel(MeshBuilder& b, Color body) {
  const Color metal = mix(shade(body, 0.6f), Color{0.3f, 0.3f, 0.32f}, 0.5f);
  // Mantlet at the pivot, then the tube along -X, then a muzzle brake.
  add_box(b, {-0.12f, -0.13f, -0.2f}, {0.1f, 0.13f, 0.2f}, shade(body, 0.85f));
  // The tube spans x = -1.32 to -0.12 and so begins at the mantlet's outer face. The origin is the
  // pivot, which lets the barrel mesh be tilted without an extra offset.
  add_cylinder_x(b, {-0.72f, 0, 0}, 0.085f, 1.2f, 8, metal, metal);
  // Spans -1.45 to -1.27 and overlaps the end of the tube by 0.05.
  add_cylinder_x(b, {-1.36f, 0, 0}, 0.125f, 0.18f, 8, shade(metal, 0.8f), shade(metal, 0.6f));
}

// With this placement the muzzle end at x = -1.45 comes out at z = 0.55 + 1.45 = 2.0 in the hull's
// frame.
Mat4 barrel_placement() {
  // The barrel's -X points along the hull's +Z: a yaw of 90 degrees.
  return Mat4::trs(tank_barrel_pivot(), Quat::euler(0, 90, 0), Vec3::one());
}

}  // namespace

// Half way up the turret, between 0.78 and 1.22. Moving it shifts the barrel of the whole tank as
// well, through barrel_placement.
Vec3 tank_barrel_pivot() { return {0, 1.0f, 0.55f}; }

MeshRef tank(TankPart part, Color body) {
  MeshBuilder b;
  switch (part) {
    // The hull mesh already contains the turret, so drawing it together with the Turret mesh shows
    // the turret twice. Hull, turret and whole tank share one frame with the ground at y = 0; only
    // the barrel mesh is built around its pivot.
    case TankPart::Hull: tank_hull(b, body); tank_turret(b, body); break;
    case TankPart::Turret: tank_turret(b, body); break;
    case TankPart::Barrel: tank_barrel(b, body); break;
    case TankPart::Whole: {
      tank_hull(b, body);
      tank_turret(b, body);
      MeshBuilder barrel;
      tank_barrel(barrel, body);
      b.append(barrel, barrel_placement());
      break;
    }
  }
  return b.build();
}

// ---- generators by name ---------------------------------------------------------------

namespace {

bool read_color(const nlohmann::json& v, Color& out) {
  if (v.is_string()) return Color::parse_hex(v.get<std::string>(), out);
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    // Three entries leave alpha at 1. Values are not limited here; pack_rgba8 clamps them to 0..1
    // when the mesh is built.
    float c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) return false;
      c[i] = v[i].get<float>();
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  return false;
}

// Reads the parameters of one shape with the error naming the first one that does not fit.
struct Params {
  // Null when only a shape name was given, in which case each reader returns its fallback. It
  // points into the caller's JSON, which must outlive this struct.
  const nlohmann::json* spec;
  std::string& error;

  float number(const char* key, float fallback) {
    if (!spec || !spec->contains(key)) return fallback;
    const auto& v = (*spec)[key];
    // Zero, negative and non-finite values are refused. The fallback lets the generator carry on
    // with a usable value, and from_spec throws the mesh away afterwards.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0) {
      if (error.empty()) error = std::string("\"") + key + "\" must be a positive number";
      return fallback;
    }
    return v.get<float>();
  }
  int integer(const char* key, int fallback, int lo, int hi) {
    const float f = number(key, float(fallback));
    // Rounds and then clamps without an error: "teeth": 2.4 becomes 2 and then 3, and "segments":
    // 100 becomes 64. Zero or less is still an error, raised by number().
    return std::clamp(int(std::lround(f)), lo, hi);
  }
  std::uint32_t seed(std::uint32_t fallback) {
    if (!spec || !spec->contains("seed")) return fallback;
    const auto& v = (*spec)["seed"];
    // 3.0 is refused, since JSON stores it as a float. Zero and negative seeds are accepted, and
    // -1 wraps to 4294967295 in the conversion below.
    if (!v.is_number_integer()) {
      if (error.empty()) error = "\"seed\" must be a whole number";
      return fallback;
    }
    return std::uint32_t(v.get<std::int64_t>());
  }
  Color color(Color fallback) {
    if (!spec || !spec->contains("color")) return fallback;
    Color c;
    if (!read_color((*spec)["color"], c)) {
      if (error.empty()) error = "\"color\" must be \"#rrggbb\" or [r, g, b]";
      return fallback;
    }
    return c;
  }
  // The "color" parameter when given.
  std::optional<Color> optional_color() {
    // An empty result lets the tree choose its leaf colour from the seed. White is returned only
    // for a malformed colour, and then the mesh is dropped anyway.
    if (!spec || !spec->contains("color")) return std::nullopt;
    return color(Color::white());
  }
  Vec3 size(Vec3 fallback) {
    if (!spec || !spec->contains("size")) return fallback;
    const auto& v = (*spec)["size"];
    // A single number makes equal sides: 2 becomes (2, 2, 2). Zero or a negative number falls
    // through to the error below.
    if (v.is_number() && v.get<float>() > 0) return Vec3::one() * v.get<float>();
    if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
      return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    if (error.empty()) error = "\"size\" must be a number or [x, y, z]";
    return fallback;
  }
};

const Color kDefaultGrey{0.75f, 0.75f, 0.78f};
const Color kCogGold{0.93f, 0.72f, 0.22f};
const Color kSteel{0.72f, 0.74f, 0.78f};
const Color kTankBlue{0.22f, 0.48f, 0.88f};
const Color kRockGrey{0.58f, 0.57f, 0.55f};

using Generator = std::function<MeshRef(Params&)>;

const std::map<std::string, Generator>& generators() {
  // Built on the first call and kept for the life of the process; later calls only look names up.
  static const std::map<std::string, Generator> table = {
      {"box", [](Params& p) { return box(p.size(Vec3::one()), p.color(kDefaultGrey)); }},
      {"cube", [](Params& p) { return box(p.size(Vec3::one()), p.color(kDefaultGrey)); }},
      {"cylinder", [](Params& p) {
         return cylinder(p.number("radius", 0.5f), p.number("height", 1), p.integer("segments", 12, 3, 64),
                         p.color(kDefaultGrey));
       }},
      {"cone", [](Params& p) {
         return cone(p.number("radius", 0.5f), p.number("height", 1), p.integer("segments", 12, 3, 64),
                     p.color(kDefaultGrey));
       }},
      {"sphere", [](Params& p) {
         return sphere(p.number("radius", 0.5f), p.integer("rings", 6, 2, 32), p.integer("segments", 10, 3, 64),
                       p.color(kDefaultGrey));
       }},
      {"gear", [](Params& p) {
         return gear(p.number("radius", 0.5f), p.number("thickness", 0.18f), p.integer("teeth", 10, 3, 64),
                     p.color(kCogGold));
       }},
      {"cog", [](Params& p) {
         return gear(p.number("radius", 0.5f), p.number("thickness", 0.18f), p.integer("teeth", 10, 3, 64),
                     p.color(kCogGold));
       }},
      {"hex_prism", [](Params& p) {
         // number() never yields 0, so the solid form has to be chosen here by the missing key. An
         // explicit "hole_radius": 0 is reported as an error.
         const float hole = p.spec && p.spec->contains("hole_radius") ? p.number("hole_radius", 0.2f) : 0.0f;
         return hex_prism(p.number("radius", 0.5f), p.number("height", 0.4f), hole, p.color(kSteel));
       }},
      {"nut", [](Params& p) {
         const float r = p.number("radius", 0.3f);
         // The proportions follow the radius: at 0.3 the hole is 0.135 and the height 0.21 unless
         // one is given.
         return hex_prism(r, p.number("height", r * 0.7f), r * 0.45f, p.color(kSteel));
       }},
      {"bolt", [](Params& p) { return bolt(p.number("size", 0.6f), p.color(kSteel)); }},
      {"shell", [](Params& p) { return shell(p.number("length", 0.5f), p.color(Color{0.85f, 0.75f, 0.35f})); }},
      {"pine", [](Params& p) { return tree(p.seed(1), TreeStyle::Pine, p.number("height", 5), p.optional_color()); }},
      {"tree", [](Params& p) { return tree(p.seed(1), TreeStyle::Round, p.number("height", 5), p.optional_color()); }},
      {"snowy_pine", [](Params& p) { return tree(p.seed(1), TreeStyle::SnowyPine, p.number("height", 5), p.optional_color()); }},
      {"dead_tree", [](Params& p) { return tree(p.seed(1), TreeStyle::Dead, p.number("height", 5)); }},
      {"cactus", [](Params& p) { return cactus(p.seed(1), p.number("height", 3.5f)); }},
      {"palm", [](Params& p) { return palm(p.seed(1), p.number("height", 6)); }},
      {"bush", [](Params& p) { return bush(p.seed(1), p.number("size", 1.4f), p.color(Color{0.34f, 0.55f, 0.26f})); }},
      {"reeds", [](Params& p) { return reeds(p.seed(1), p.number("height", 1.6f), p.color(Color{0.50f, 0.62f, 0.30f})); }},
      {"rock", [](Params& p) { return rock(p.seed(1), p.number("size", 1.5f), p.color(kRockGrey)); }},
      {"tank", [](Params& p) { return tank(TankPart::Whole, p.color(kTankBlue)); }},
      {"tank_hull", [](Params& p) { return tank(TankPart::Hull, p.color(kTankBlue)); }},
      {"tank_turret", [](Params& p) { return tank(TankPart::Turret, p.color(kTankBlue)); }},
      {"tank_barrel", [](Params& p) { return tank(TankPart::Barrel, p.color(kTankBlue)); }},
  };
  return table;
}

}  // namespace

MeshRef from_spec(const JsonNode& node, std::string& error) {
  const nlohmann::json& spec = node.json;
  std::string shape;
  const nlohmann::json* params = nullptr;
  if (spec.is_string()) {
    shape = spec.get<std::string>();
    // "mesh:gear" and plain "gear" both work in the string form. In the object form the shape is
    // looked up as written, so a prefix there is not found.
    if (shape.rfind("mesh:", 0) == 0) shape = shape.substr(5);
  } else if (spec.is_object() && spec.contains("shape") && spec["shape"].is_string()) {
    shape = spec["shape"].get<std::string>();
    params = &spec;
  } else {
    error = "a mesh is \"mesh:SHAPE\" or {\"shape\": SHAPE, ...}";
    return nullptr;
  }
  const auto& table = generators();
  auto it = table.find(shape);
  if (it == table.end()) {
    // On failure the result is null and `error` is set; on success `error` is left untouched.
    error = "unknown mesh shape \"" + shape + "\"";
    return nullptr;
  }
  std::string param_error;
  Params p{params, param_error};
  // The generator runs even when a parameter is wrong, because errors are only collected while it
  // reads them. The check below then discards the mesh made from fallback values.
  MeshRef mesh = it->second(p);
  if (!param_error.empty()) {
    error = "mesh \"" + shape + "\": " + param_error;
    return nullptr;
  }
  return mesh;
}

}  // namespace engine::meshes
