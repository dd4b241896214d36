/*
 * Turns a string into glyph quads and answers caret and hit-test questions from the same layout.
 * Drawing and queries both go through layout_for(), which lays out again only when its key
 * differs. Quads are kept relative to the rectangle's corner; origin and scroll are added
 * afterwards, so moving or scrolling text costs no new layout. Layout works in window pixels,
 * while public sizes are in canvas units.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/text/glyph_atlas.h"
#include "engine/ui/mesh.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// 14 units at a scale of 1.5 make 21 pixels; tiny or negative sizes become 1.
int to_pixels(int units, float unit) { return std::max(1, int(std::lround(float(units) * unit))); }

// The smaller axis scale is used, so unevenly scaled text does not outgrow the tighter axis;
// mirroring is ignored.
float unit_of(const RectTransform& rt) {
  const ScreenFrame f = rt.screen_frame();
  return std::min(std::fabs(f.scale.x), std::fabs(f.scale.y));
}

}  // namespace

void Text::set_text(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  decoded_ = decode_utf8(text_);
  // The version stands for the string in the layout key, which spares comparing the text on every
  // draw.
  ++text_version_;
}

TextLayoutSettings Text::settings(float unit) const {
  TextLayoutSettings s;
  s.pixel_size = to_pixels(font_size, unit);
  s.bold = bold;
  s.alignment = alignment;
  s.wrap = wrap;
  s.truncate = truncate;
  s.best_fit = best_fit;
  s.min_pixel_size = to_pixels(min_size, unit);
  s.max_pixel_size = to_pixels(max_size, unit);
  s.line_spacing = std::isfinite(line_spacing) ? line_spacing : 1.0f;
  return s;
}

const TextLayout& Text::layout_for(Rect r, float unit) {
  // Whole-pixel origin, so that glyphs land on pixels wherever the widget is.
  origin_ = {std::floor(r.x + 0.5f), std::floor(r.y + 0.5f)};
  unit_ = unit > 0 && std::isfinite(unit) ? unit : 1.0f;
  // Anything that affects the quads must be in this key, or a stale layout is returned after it
  // changes. The origin is left out on purpose and is updated above even when the layout is
  // reused.
  LayoutKey key{text_version_, r.width, r.height, unit_, font_size, min_size, max_size, bold, wrap, truncate,
                best_fit, alignment, line_spacing, GlyphAtlas::instance().image().get()};
  if (key == key_) return layout_;
  layout_ = layout_text(decoded_, Rect(0, 0, std::max(0.0f, r.width), std::max(0.0f, r.height)), settings(unit_));
  // Laying out may have grown the atlas: the key names the image the quads fit.
  key.atlas = GlyphAtlas::instance().image().get();
  key_ = key;
  return layout_;
}

const TextLayout& Text::layout_now() {
  const RectTransform& rt = rect_transform();
  return layout_for(rt.screen_rect(), unit_of(rt));
}

// Refreshes the cached layout first, hence the const_cast, and then converts back: 21 pixels at a
// scale of 1.5 give 14.
int Text::resolved_font_size() const {
  const TextLayout& l = const_cast<Text*>(this)->layout_now();
  return int(std::lround(float(l.pixel_size) / unit_));
}

float Text::preferred_width() const {
  const RectTransform& rt = rect_transform();
  const float unit = unit_of(rt);
  auto font = Font::get(to_pixels(font_size, unit), bold);
  // Measured in pixels and divided back to canvas units; the floor avoids dividing by zero when
  // the scale is zero.
  return measure_text(decoded_, *font, 0, false, line_spacing).x / std::max(unit, 1e-4f);
}

float Text::preferred_height() const {
  const RectTransform& rt = rect_transform();
  const float unit = unit_of(rt);
  auto font = Font::get(to_pixels(font_size, unit), bold);
  return measure_text(decoded_, *font, rt.screen_rect().width, wrap, line_spacing).y / std::max(unit, 1e-4f);
}

void Text::populate(std::vector<OverlayVertex>& out, const DrawContext& ctx) {
  if (decoded_.empty() || font_size <= 0) return;
  const float unit = std::min(std::fabs(ctx.pixels_per_unit.x), std::fabs(ctx.pixels_per_unit.y));
  const TextLayout& l = layout_for(ctx.screen_rect, unit);
  const Color c = drawn_color() * Color(1, 1, 1, ctx.alpha);
  if (c.a <= 0) return;
  const Vec2 shift = origin_ - Vec2{scroll_, 0};
  // Each glyph takes six vertices, and twice that with a shadow.
  out.reserve(out.size() + l.quads.size() * (shadow_color.a > 0 ? 12 : 6));
  auto emit = [&](Vec2 offset, Color color) {
    const auto paint = ui_mesh::Paint::solid(color);
    for (const GlyphQuad& q : l.quads) {
      Rect a = q.area;
      a.x += offset.x;
      a.y += offset.y;
      ui_mesh::quad(out, a, q.uv, paint);
    }
  };
  if (shadow_color.a > 0) {
    // Rounded to whole pixels like the origin, so the shadow stays as sharp as the text: 1 unit at
    // a scale of 1.5 moves it 2 pixels.
    const Vec2 o{std::round(shadow_offset.x * unit), std::round(shadow_offset.y * unit)};
    // Emitted before the text so that it lies behind, and multiplied by the text's alpha so that
    // both fade together.
    emit(shift + o, shadow_color * Color(1, 1, 1, c.a));
  }
  emit(shift, c);
}

Vec2 Text::caret_position(std::size_t index, float* line_height) {
  const TextLayout& l = layout_now();
  const Vec2 shift = origin_ - Vec2{scroll_, 0};
  if (line_height) *line_height = l.font ? l.font->line_height() : 0;
  if (!l.font) return shift;
  if (l.lines.empty()) return shift;
  const TextLine* line = &l.lines.back();
  // An index equal to a line's end stays on that line, so where one line ends at the index the
  // next begins with, the caret shows at the end of the earlier one.
  for (const auto& candidate : l.lines)
    if (index <= candidate.end) {
      line = &candidate;
      break;
    }
  // An index past the text, or in a gap between two lines, is moved to the nearest place on the
  // chosen line.
  index = std::clamp(index, line->begin, line->end);
  const float x = line->x + l.font->measure(std::u32string_view(decoded_).substr(line->begin, index - line->begin));
  return Vec2{x, line->baseline - l.font->descent()} + shift;
}

std::size_t Text::index_at(Vec2 p) {
  const TextLayout& l = layout_now();
  if (!l.font || l.lines.empty()) return 0;
  const Vec2 local = p - (origin_ - Vec2{scroll_, 0});
  const TextLine* line = &l.lines.back();
  // Lines run from the top down and y grows upwards: the first line whose bottom is not above the
  // point wins. Points above the text get the first line, points below it the last.
  for (const auto& candidate : l.lines)
    if (local.y >= candidate.baseline - l.font->descent()) {
      line = &candidate;
      break;
    }
  float x = line->x;
  for (std::size_t i = line->begin; i < line->end; ++i) {
    const float w = l.font->advance(decoded_[i]);
    // The middle of a glyph decides: for one starting at 10 and 8 wide, 13 falls before it and 15
    // after it.
    if (local.x < x + w * 0.5f) return i;
    x += w;
  }
  return line->end;
}

void Text::describe(ClassBuilder<Text>& c) {
  // Text needs its setter to refresh the decoded copy and the version; the fields below are
  // compared or read at each draw.
  c.property("text", &Text::text, &Text::set_text)
      .field("font_size", &Text::font_size)
      .field("bold", &Text::bold)
      .field("alignment", &Text::alignment)
      .choices({"upper left", "upper centre", "upper right", "middle left", "middle centre", "middle right",
                "lower left", "lower centre", "lower right"})
      .field("wrap", &Text::wrap)
      .field("truncate", &Text::truncate)
      .field("best_fit", &Text::best_fit)
      .field("min_size", &Text::min_size)
      .field("max_size", &Text::max_size)
      .field("line_spacing", &Text::line_spacing)
      .field("shadow_color", &Text::shadow_color)
      .field("shadow_offset", &Text::shadow_offset);
}

}  // namespace engine
