// Geometry for the overlay: quads, gradients and nine-slice panels (rounded corners,
// outlines, soft shadows) built from coverage masks in the shared glyph atlas, so that
// every panel and text of a screen draws from one image.
#pragma once

#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/render/overlay.h"
#include "engine/text/glyph_atlas.h"

namespace engine::ui_mesh {

// A colour that may change from the bottom of a rectangle to its top.
struct Paint {
  Color bottom, top;
  float y0 = 0, y1 = 1;
  static Paint solid(Color c) { return {c, c, 0, 1}; }
  static Paint vertical(Color bottom, Color top, float y0, float y1) { return {bottom, top, y0, y1}; }
  Color at(float y) const;
};

enum class Icon { Check, ArrowDown, ArrowUp, Cross, Dot };

// Appends two triangles.
void quad(std::vector<OverlayVertex>& out, Rect area, Rect uv, const Paint& paint);
// A quad sampling the atlas's solid region.
void solid(std::vector<OverlayVertex>& out, Rect area, const Paint& paint);
// A rounded rectangle with corner radius `radius` (pixels).
void rounded(std::vector<OverlayVertex>& out, Rect area, float radius, const Paint& paint);
// Only the border of a rounded rectangle, `thickness` pixels wide, inside `area`.
void rounded_outline(std::vector<OverlayVertex>& out, Rect area, float radius, float thickness, const Paint& paint);
// A soft shadow: the rounded rectangle `area` blurred over `blur` pixels around its edge.
void soft_shadow(std::vector<OverlayVertex>& out, Rect area, float radius, float blur, Color color);
// An icon fitted (square) into `area`.
void icon(std::vector<OverlayVertex>& out, Icon which, Rect area, Color color);

// The overlap of two rectangles (zero size when they do not meet).
Rect intersect(Rect a, Rect b);

}  // namespace engine::ui_mesh
