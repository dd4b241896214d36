/*
 * Builds the triangles of panels, outlines, shadows and icons from coverage masks that are
 * rasterised on first use and kept in the glyph atlas. A shape function limits its radii to the
 * area, picks a mask size, fetches the mask and passes it to nine_slice or quad, which append to
 * the caller's list. One corner mask serves all four corners, since nine_slice mirrors the texture
 * coordinates. The mask caches belong to a thread, and an entry is checked against the atlas
 * before each reuse and rasterised again when it is no longer valid.
 */
#include "engine/ui/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace engine::ui_mesh {

namespace {

// Mask sizes in atlas pixels; a mask is drawn at up to ~1.2 times its size either way,
// which keeps its anti-aliased edge about one screen pixel wide.
constexpr std::array<int, 22> kSizes = {2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128};

int bucket(float pixels) {
  // The size nearest on a log scale: between two neighbours a and b the break is at
  // sqrt(a * b), so compare squares instead of taking logarithms.
  const float p = std::max(pixels, 0.5f);
  if (p <= float(kSizes.front())) return kSizes.front();
  for (size_t i = 1; i < kSizes.size(); ++i) {
    const float a = float(kSizes[i - 1]), b = float(kSizes[i]);
    // Between 8 and 10 the break is at 80: 8.9 squared is 79.2 and gives 8, while 9 squared is 81
    // and gives 10.
    if (p <= b) return p * p < a * b ? int(a) : int(b);
  }
  // Larger corners share the biggest mask and stretch it.
  return kSizes.back();
}

float coverage_disc(float radius, float d) { return clamp01(radius - d + 0.5f); }

// Top-left corner masks: the outer corner at the image's (0, 0), the circle's centre at
// its inner corner (k, k).
enum class MaskKind { Fill, Ring, Shadow };

// `a` is the ring's thickness or the shadow's blur in mask pixels, and 0 for a fill, so that one
// size of fill has one entry.
struct MaskKey {
  MaskKind kind;
  int size, a;
  bool operator<(const MaskKey& o) const { return std::tie(kind, size, a) < std::tie(o.kind, o.size, o.a); }
};

// Returns null when the atlas does not take the mask. The pointer leads into a std::map node,
// which stays in place as other masks are added; a mask that is rasterised again overwrites its
// own entry.
const AtlasRegion* corner_mask(MaskKind kind, int k, int a) {
  thread_local std::map<MaskKey, AtlasRegion> cache;  // in this thread's atlas
  GlyphAtlas& atlas = GlyphAtlas::instance();
  const MaskKey key{kind, k, a};
  auto it = cache.find(key);
  if (it != cache.end() && atlas.valid(it->second)) return &it->second;
  std::vector<std::uint8_t> pixels(size_t(k) * k);
  for (int y = 0; y < k; ++y)
    for (int x = 0; x < k; ++x) {
      // Distance from the pixel's centre to (k, k). For k = 4, pixel (0, 0) is 4.95 away and stays
      // empty, while pixel (3, 3) is 0.71 away and is full.
      const float dx = float(k) - (float(x) + 0.5f), dy = float(k) - (float(y) + 0.5f);
      const float d = std::sqrt(dx * dx + dy * dy);
      float c = 0;
      if (kind == MaskKind::Fill) {
        c = coverage_disc(float(k), d);
      } else if (kind == MaskKind::Ring) {
        // The outer disc minus the inner one: k = 10 and a = 2 leave a band from 8 to 10.
        c = std::max(0.0f, coverage_disc(float(k), d) - coverage_disc(float(k - a), d));
      } else {
        // Shadow: solid inside radius (k - a), fading out over the blur a.
        const float t = clamp01((d - float(k - a)) / float(std::max(1, a)));
        // A smooth step from 1 down to 0; halfway through the blur it is 0.5, which the squaring
        // below turns into 0.25.
        c = 1 - t * t * (3 - 2 * t);
        c *= c;  // a softer tail
      }
      pixels[size_t(y) * k + x] = std::uint8_t(std::lround(c * 255));
    }
  auto region = atlas.add(k, k, pixels.data());
  if (!region) return nullptr;
  return &(cache[key] = *region);
}

// The projection is clamped to the segment's ends, which gives strokes round caps. The small floor
// on the squared length keeps a segment of two equal points from dividing 0 by 0; it then measures
// the distance to that point.
float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float t = clamp01(((px - ax) * vx + (py - ay) * vy) / std::max(1e-6f, vx * vx + vy * vy));
  const float dx = px - (ax + vx * t), dy = py - (ay + vy * t);
  return std::sqrt(dx * dx + dy * dy);
}

// Icons as strokes in a unit square, y up.
struct Stroke {
  std::vector<std::array<float, 2>> points;
  float width;
};

Stroke stroke_of(Icon icon) {
  switch (icon) {
    case Icon::Check: return {{{0.18f, 0.52f}, {0.40f, 0.28f}, {0.82f, 0.74f}}, 0.14f};
    case Icon::ArrowDown: return {{{0.22f, 0.64f}, {0.5f, 0.36f}, {0.78f, 0.64f}}, 0.12f};
    case Icon::ArrowUp: return {{{0.22f, 0.36f}, {0.5f, 0.64f}, {0.78f, 0.36f}}, 0.12f};
    case Icon::Cross: return {{{0.25f, 0.25f}, {0.75f, 0.75f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.25f}}, 0.12f};
    // A stroke of no length: its round caps alone draw a disc half as wide as the square.
    case Icon::Dot: return {{{0.5f, 0.5f}, {0.5f, 0.5f}}, 0.5f};
  }
  // No points means no segments, so such an icon's mask comes out empty.
  return {{}, 0};
}

const AtlasRegion* icon_mask(Icon which, int size) {
  thread_local std::map<std::pair<int, int>, AtlasRegion> cache;  // in this thread's atlas
  GlyphAtlas& atlas = GlyphAtlas::instance();
  const auto key = std::make_pair(int(which), size);
  auto it = cache.find(key);
  if (it != cache.end() && atlas.valid(it->second)) return &it->second;
  const Stroke s = stroke_of(which);
  std::vector<std::uint8_t> pixels(size_t(size) * size);
  // Half the stroke's width in mask pixels: the check mark at size 48 gives 0.14 * 48 / 2 = 3.36.
  const float half = s.width * float(size) * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Image rows run downwards and the strokes have y up, so y is flipped.
      const float px = float(x) + 0.5f, py = float(size) - (float(y) + 0.5f);
      float d = 1e9f;
      for (size_t i = 0; i + 1 < s.points.size(); ++i) {
        // The cross's strokes are (0,1) and (3,4); its point 2 joins nothing.
        if (which == Icon::Cross && (i == 1 || i == 2)) continue;
        // Taking the nearest segment joins the strokes as one shape, with no extra coverage where
        // they meet.
        d = std::min(d, segment_distance(px, py, s.points[i][0] * float(size), s.points[i][1] * float(size),
                                         s.points[i + 1][0] * float(size), s.points[i + 1][1] * float(size)));
      }
      pixels[size_t(y) * size + x] = std::uint8_t(std::lround(coverage_disc(half, d) * 255));
    }
  auto region = atlas.add(size, size, pixels.data());
  if (!region) return nullptr;
  return &(cache[key] = *region);
}

// A grid of 4 x 4 vertices over `area` whose texture coordinates run from the mask's
// outer corner to its inner texel at the borders and stay on the inner texel between.
void nine_slice(std::vector<OverlayVertex>& out, Rect area, float corner, const AtlasRegion& mask, const Paint& paint,
                bool centre) {
  GlyphAtlas& atlas = GlyphAtlas::instance();
  const float iw = 1.0f / float(atlas.width()), ih = 1.0f / float(atlas.height());
  const float k = float(mask.width);
  const float xs[4] = {area.x, area.x + corner, area.x_max() - corner, area.x_max()};
  const float ys[4] = {area.y, area.y + corner, area.y_max() - corner, area.y_max()};
  // The inner coordinate is the centre of the mask's last texel, so stretched cells repeat that
  // one texel: a mask at x = 10 with k = 8 runs from 10 to 17.5.
  const float outer_u = float(mask.x) * iw, inner_u = (float(mask.x) + k - 0.5f) * iw;
  const float outer_v = float(mask.y) * ih, inner_v = (float(mask.y) + k - 0.5f) * ih;
  const float us[4] = {outer_u, inner_u, inner_u, outer_u};
  const float vs[4] = {outer_v, inner_v, inner_v, outer_v};
  Color colors[4];
  // Paint varies only with y, so one colour per row of vertices is enough.
  for (int j = 0; j < 4; ++j) colors[j] = paint.at(ys[j]);
  auto vertex = [&](int i, int j) { return OverlayVertex{{xs[i], ys[j]}, {us[i], vs[j]}, colors[j]}; };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && j == 1 && !centre) continue;
      // Corners that meet leave no middle: width 20 with corner 10 gives 0, 10, 10, 20, and the
      // empty column is skipped.
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      const OverlayVertex a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
      out.insert(out.end(), {a, b, c, a, c, d});
    }
}

// One infinite or NaN term makes the whole sum non-finite, so a single test covers all four
// values.
bool usable(Rect r) { return r.width > 0 && r.height > 0 && std::isfinite(r.x + r.y + r.width + r.height); }

}  // namespace

Color Paint::at(float y) const {
  // The second test also keeps the division below from a zero span. With y0 = 0 and y1 = 40, y =
  // 10 is a quarter of the way from bottom to top.
  if (bottom == top || y1 <= y0) return bottom;
  return Color::lerp(bottom, top, (y - y0) / (y1 - y0));
}

void quad(std::vector<OverlayVertex>& out, Rect a, Rect uv, const Paint& paint) {
  if (!usable(a)) return;
  const Color cb = paint.at(a.y), ct = paint.at(a.y_max());
  // The image's rows run from the top: the quad's top edge takes uv.y.
  const OverlayVertex v0{{a.x, a.y}, {uv.x, uv.y_max()}, cb}, v1{{a.x_max(), a.y}, {uv.x_max(), uv.y_max()}, cb},
      v2{{a.x_max(), a.y_max()}, {uv.x_max(), uv.y}, ct}, v3{{a.x, a.y_max()}, {uv.x, uv.y}, ct};
  out.insert(out.end(), {v0, v1, v2, v0, v2, v3});
}

void solid(std::vector<OverlayVertex>& out, Rect area, const Paint& paint) {
  GlyphAtlas& atlas = GlyphAtlas::instance();
  const AtlasRegion& r = atlas.solid();
  const Rect uv = atlas.uv_inset(r, 1.5f);
  quad(out, area, uv, paint);
}

void rounded(std::vector<OverlayVertex>& out, Rect area, float radius, const Paint& paint) {
  if (!usable(area)) return;
  // A radius beyond half the shorter side would make corners overlap: 30 on a 40 x 20 area becomes
  // 10, a pill.
  radius = std::min({radius, area.width * 0.5f, area.height * 0.5f});
  if (radius < 0.75f) return solid(out, area, paint);
  const AtlasRegion* mask = corner_mask(MaskKind::Fill, bucket(radius), 0);
  // Square corners stand in for a missing mask. The outline and the shadow draw nothing in that
  // case, as a solid quad would cover the inside or lose the blur.
  if (!mask) return solid(out, area, paint);
  nine_slice(out, area, radius, *mask, paint, true);
}

void rounded_outline(std::vector<OverlayVertex>& out, Rect area, float radius, float thickness, const Paint& paint) {
  if (!usable(area) || thickness <= 0) return;
  // The ring must fit inside the corner cell, so the radius is at least the thickness: radius 0
  // with a border of 2 gets corners of radius 2. The result is above zero, which the division
  // below needs.
  radius = std::min({std::max(radius, thickness), area.width * 0.5f, area.height * 0.5f});
  thickness = std::min(thickness, radius);
  const int k = bucket(radius);
  // The thickness in mask pixels: radius 9 uses the mask of 10, so 2 becomes 2.2 and rounds to 2.
  // It is at least 1, or a thin border would vanish.
  const int t = std::clamp(int(std::lround(thickness * float(k) / radius)), 1, k);
  const AtlasRegion* mask = corner_mask(MaskKind::Ring, k, t);
  if (!mask) return;
  nine_slice(out, area, radius, *mask, paint, false);
}

void soft_shadow(std::vector<OverlayVertex>& out, Rect area, float radius, float blur, Color color) {
  if (!usable(area) || blur <= 0 || color.a <= 0) return;
  // The blur straddles the edge: the outer rectangle grows by half of it.
  const Rect outer(area.x - blur * 0.5f, area.y - blur * 0.5f, area.width + blur, area.height + blur);
  // The corner cell holds the solid radius plus the whole blur. Radius 8 and blur 12 on a
  // 100-pixel side give an outer side of 112 and a corner of 20, solid up to 8 from the circle's
  // centre.
  const float corner = std::min({std::max(radius, 0.0f) + blur, outer.width * 0.5f, outer.height * 0.5f});
  const int k = bucket(corner);
  const int b = std::clamp(int(std::lround(blur * float(k) / std::max(corner, 1.0f))), 1, k);
  const AtlasRegion* mask = corner_mask(MaskKind::Shadow, k, b);
  if (!mask) return;
  nine_slice(out, outer, corner, *mask, Paint::solid(color), true);
}

void icon(std::vector<OverlayVertex>& out, Icon which, Rect area, Color color) {
  if (!usable(area)) return;
  const float side = std::min(area.width, area.height);
  const Rect square(area.x + (area.width - side) * 0.5f, area.y + (area.height - side) * 0.5f, side, side);
  // A few fixed sizes keep the number of icon masks small; a side of 30 samples the mask of 48.
  const int size = side <= 20 ? 24 : side <= 40 ? 48 : side <= 80 ? 96 : 128;
  const AtlasRegion* mask = icon_mask(which, size);
  if (!mask) return;
  quad(out, square, GlyphAtlas::instance().uv(*mask), Paint::solid(color));
}

Rect intersect(Rect a, Rect b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x_max(), b.x_max()), y1 = std::min(a.y_max(), b.y_max());
  // Spans 0 to 10 and 20 to 30 give x = 20 and a width of -10, raised to 0.
  return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

}  // namespace engine::ui_mesh
