/*
 * Turns one image into triangles, appended back to front: the shadow, then the sprite or shape,
 * then the outline. populate() first scales the canvas-unit sizes to pixels and folds the tints
 * and group alpha into one factor, which the fill and outline share. A sprite ends the work early,
 * so it gets neither shadow nor outline.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"

namespace engine {

namespace {

ui_mesh::Icon icon_of(Image::Shape s) {
  switch (s) {
    case Image::Shape::Check: return ui_mesh::Icon::Check;
    case Image::Shape::ArrowDown: return ui_mesh::Icon::ArrowDown;
    case Image::Shape::ArrowUp: return ui_mesh::Icon::ArrowUp;
    case Image::Shape::Cross: return ui_mesh::Icon::Cross;
    default: return ui_mesh::Icon::Dot;
  }
}

}  // namespace

void Image::populate(std::vector<OverlayVertex>& out, const DrawContext& ctx) {
  const Rect r = ctx.screen_rect;
  // Written as a negated test so that NaN sizes are turned away along with empty ones.
  if (!(r.width > 0 && r.height > 0)) return;
  // The smaller scale keeps corners and outlines even when the axes differ; fabs allows for
  // mirrored widgets. Scales of 2 and -1.5 give 1.5, so a corner radius of 8 becomes 12 pixels.
  const float unit = std::min(std::fabs(ctx.pixels_per_unit.x), std::fabs(ctx.pixels_per_unit.y));
  // Leaves out color_, since the lower gradient colour replaces it rather than being multiplied by
  // it.
  const Color modulate = tint() * state_tint() * Color(1, 1, 1, ctx.alpha);
  const Color top = color_ * modulate;
  const Color bottom = (gradient ? gradient_color : color_) * modulate;
  float radius = 0;
  if (shape == Shape::Rounded) radius = std::max(0.0f, corner_radius) * unit;
  else if (shape == Shape::Pill) radius = std::min(r.width, r.height) * 0.5f;

  // The comparison relies on Rectangle, Rounded and Pill coming first in the enum; the icons after
  // them get no shadow or outline.
  if (shadow_size > 0 && shadow_color.a > 0 && shape <= Shape::Pill && !sprite) {
    // The shadow fades with the shape but keeps its own hue: alpha 0.35 under a half-transparent
    // colour gives 0.175.
    const Color sc = shadow_color * Color(1, 1, 1, modulate.a * color_.a);
    const Rect sr(r.x + shadow_offset.x * unit, r.y + shadow_offset.y * unit, r.width, r.height);
    ui_mesh::soft_shadow(out, sr, radius, shadow_size * unit, sc);
  }
  const auto paint = ui_mesh::Paint::vertical(bottom, top, r.y, r.y_max());
  if (sprite) {
    Rect area = r;
    if (preserve_aspect && sprite->width() > 0 && sprite->height() > 0) {
      const float aspect = float(sprite->width()) / float(sprite->height());
      // A square sprite in a 200 by 100 rectangle becomes 100 by 100, moved right by 50; in a 100
      // by 200 one it moves up by 50.
      if (r.width / r.height > aspect) area = Rect(r.x + (r.width - r.height * aspect) * 0.5f, r.y, r.height * aspect, r.height);
      else area = Rect(r.x, r.y + (r.height - r.width / aspect) * 0.5f, r.width, r.width / aspect);
    }
    ui_mesh::quad(out, area, Rect(0, 0, 1, 1), paint);
    return;
  }
  switch (shape) {
    case Shape::Rectangle: ui_mesh::solid(out, r, paint); break;
    case Shape::Rounded:
    case Shape::Pill: ui_mesh::rounded(out, r, radius, paint); break;
    default: ui_mesh::icon(out, icon_of(shape), r, top); break;
  }
  if (outline_width > 0 && outline_color.a > 0 && shape <= Shape::Pill) {
    const Color oc = outline_color * modulate;
    const float w = outline_width * unit;
    if (shape == Shape::Rectangle) {
      const auto p = ui_mesh::Paint::solid(oc);
      ui_mesh::solid(out, Rect(r.x, r.y, r.width, w), p);
      ui_mesh::solid(out, Rect(r.x, r.y_max() - w, r.width, w), p);
      // The side bars stop short of the top and bottom ones, so a translucent outline does not
      // blend twice at the corners. At height 40 and width 2 they are 36 high.
      ui_mesh::solid(out, Rect(r.x, r.y + w, w, r.height - 2 * w), p);
      ui_mesh::solid(out, Rect(r.x_max() - w, r.y + w, w, r.height - 2 * w), p);
    } else {
      ui_mesh::rounded_outline(out, r, radius, w, ui_mesh::Paint::solid(oc));
    }
  }
}

void Image::describe(ClassBuilder<Image>& c) {
  // The choice names stand in the order of the Shape values; keep both lists in step.
  c.field("shape", &Image::shape)
      .choices({"rectangle", "rounded", "pill", "check", "arrow down", "arrow up", "cross", "dot"})
      .field("corner_radius", &Image::corner_radius)
      .field("gradient", &Image::gradient)
      .field("gradient_color", &Image::gradient_color)
      .field("outline_width", &Image::outline_width)
      .field("outline_color", &Image::outline_color)
      .field("shadow_size", &Image::shadow_size)
      .field("shadow_color", &Image::shadow_color)
      .field("shadow_offset", &Image::shadow_offset)
      .field("sprite", &Image::sprite)
      .field("preserve_aspect", &Image::preserve_aspect);
}

}  // namespace engine
