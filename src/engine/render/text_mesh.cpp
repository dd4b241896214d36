/*
 * Lays out a text as textured quads and hands them to the renderer as a TextDraw. layout() works
 * in font pixels, scales the result to metres and keeps it until the text, size, weight or font
 * atlas changes. build_text copies those quads, applies the object's scale and adds the position,
 * colour and atlas. The component is listed with the render world while it is enabled.
 */
#include "engine/render/text_mesh.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/text/font.h"

namespace engine {

namespace {
// Glyphs are drawn from the 48-pixel font: sharp enough for a name tag seen up close.
constexpr int kPixelSize = 48;
}  // namespace

void TextMesh::describe(ClassBuilder<TextMesh>& c) {
  c.field("text", &TextMesh::text).field("color", &TextMesh::color).field("size", &TextMesh::size).field("bold", &TextMesh::bold);
}

const std::vector<TextVertex>& TextMesh::layout() {
  auto font = Font::get(kPixelSize, bold);
  const void* atlas = font ? font->atlas().get() : nullptr;
  // The atlas is part of the comparison because the quads hold uv coordinates into it.
  if (laid_out_text_ == text && laid_out_size_ == size && laid_out_bold_ == bold && laid_out_atlas_ == atlas)
    return quads_;
  quads_.clear();
  laid_out_text_ = text;
  laid_out_size_ = size;
  laid_out_bold_ = bold;
  laid_out_atlas_ = atlas;
  // The keys are stored before this return, so an empty result is remembered too.
  if (!font || text.empty()) return quads_;
  // Lines split at '\n', each centred; the block is centred on the anchor.
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (true) {
    const auto nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // Dividing by the font's line height makes one line `size` metres high.
  const float scale = size / std::max(font->line_height(), 1.0f);
  const float block = font->line_height() * float(lines.size() - 1) + font->ascent() + font->descent();
  float baseline = block * 0.5f - font->ascent();
  std::vector<GlyphQuad> glyphs;
  for (std::string_view line : lines) {
    glyphs.clear();
    const float width = font->measure(line);
    font->layout_line(line, {-width * 0.5f, baseline}, glyphs);
    for (const GlyphQuad& g : glyphs) {
      const Vec2 a{g.area.x * scale, g.area.y * scale}, b{g.area.x_max() * scale, g.area.y_max() * scale};
      // The atlas runs top-down: the quad's top edge takes the uv rectangle's top row.
      const TextVertex bl{{a.x, a.y}, {g.uv.x, g.uv.y_max()}}, br{{b.x, a.y}, {g.uv.x_max(), g.uv.y_max()}};
      const TextVertex tr{{b.x, b.y}, {g.uv.x_max(), g.uv.y}}, tl{{a.x, b.y}, {g.uv.x, g.uv.y}};
      // Two triangles that share the diagonal from bl to tr.
      quads_.insert(quads_.end(), {bl, br, tr, bl, tr, tl});
    }
    baseline -= font->line_height();
  }
  return quads_;
}

bool TextMesh::build_text(TextDraw& out) {
  const auto& quads = layout();
  if (quads.empty()) return false;
  const Vec3 s = transform().lossy_scale();
  // The larger of the x and y scales is used for both axes, so a stretched object does not distort
  // its letters; the absolute value keeps a mirrored one from flipping them.
  const float k = std::max({std::fabs(s.x), std::fabs(s.y), 1e-4f});
  out.anchor = transform().position();
  out.color = color;
  out.triangles = quads;
  // Scales the copy; the cached quads stay free of the object's scale, which is not among
  // layout()'s keys.
  if (k != 1.0f)
    for (auto& v : out.triangles) v.offset = v.offset * k;
  auto font = Font::get(kPixelSize, bold);
  out.atlas = font ? font->atlas() : nullptr;
  return true;
}

int TextMesh::text_layer() const { return game_object().layer(); }

void TextMesh::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->texts, static_cast<TextSource*>(this));
}

void TextMesh::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->texts, static_cast<TextSource*>(this));
}

}  // namespace engine
