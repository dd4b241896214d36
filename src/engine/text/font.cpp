/*
 * Turns characters into metrics, atlas pixels and positioned quads with stb_truetype. A Font is a
 * thin shell over its Impl, which looks up each character's metrics once and rasterises its pixels
 * only when a line is prepared or laid out, so measuring never touches the atlas. The two font
 * files are shared by the whole process, while fonts are cached per thread. Atlas regions can go
 * stale when the atlas starts over, so they are checked for validity before use and drawn again
 * when needed.
 */
#include "engine/text/font.h"

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

#include <stb_truetype.h>

#include "engine/log/log.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/utf8.h"

namespace engine {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// One TrueType file, read once per process.
struct FontFile {
  // stbtt_fontinfo points into these bytes, so they must stay in place, unchanged, for as long as
  // `info` is used.
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  bool ok = false;

  explicit FontFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!bytes.empty()) ok = stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)) != 0;
    if (!ok) log_error("Font " + path + " cannot be read: text draws as placeholder boxes");
  }
};

// The first call loads both files, whichever weight is asked for. A file that cannot be read keeps
// ok false and is not tried again.
const FontFile& font_file(bool bold) {
  static FontFile regular(std::string(kFontDir) + "DejaVuSans.ttf");
  static FontFile heavy(std::string(kFontDir) + "DejaVuSans-Bold.ttf");
  return bold ? heavy : regular;
}

bool is_invisible_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200B || c == 0xFEFF; }

}  // namespace

// Everything belonging to one size and weight. Font's const methods still fill these caches,
// because constness does not pass through the unique_ptr.
struct Font::Impl {
  struct Glyph {
    int index = 0;          // 0: the font lacks it (placeholder box)
    float advance = 0;
    int x0 = 0, y0 = 0;     // bitmap box offset from the pen, y down (stb's convention)
    int width = 0, height = 0;
    bool known = false;     // metrics filled in
    AtlasRegion region;
  };

  const FontFile* file;
  int size;
  bool bold;
  float scale = 0, ascent = 0, descent = 0, line_gap = 0;
  std::array<Glyph, 256> latin{};
  // References to elements survive a rehash; layout_line and measure rely on this when they keep a
  // pointer to the previous glyph while new ones are inserted.
  std::unordered_map<char32_t, Glyph> others;
  Glyph box;  // the placeholder
  mutable std::unordered_map<std::uint64_t, float> kerns;
  std::uint64_t generation = 0;

  Impl(int pixel_size, bool heavy) : file(&font_file(heavy)), size(pixel_size), bold(heavy) {
    if (file->ok) {
      // The pixel size is that of the em square, not the height from ascent to descent.
      scale = stbtt_ScaleForMappingEmToPixels(&file->info, float(size));
      int a = 0, d = 0, g = 0;
      stbtt_GetFontVMetrics(&file->info, &a, &d, &g);
      ascent = float(a) * scale;
      // stb gives the descent as a negative number below the baseline; here it is kept positive.
      descent = -float(d) * scale;
      line_gap = float(g) * scale;
    } else {
      ascent = 0.93f * float(size);
      descent = 0.24f * float(size);
    }
    box.known = true;
    // At size 20 the box is 10 wide and 14 high with a margin of 1 on each side, so it advances by
    // 12. It stands on the baseline because y0 is minus its height.
    box.width = std::max(3, int(std::lround(0.5f * float(size))));
    box.height = std::max(4, int(std::lround(0.7f * float(size))));
    box.x0 = std::max(1, size / 12);
    box.y0 = -box.height;
    box.advance = float(box.width + 2 * box.x0);
  }

  Glyph& slot(char32_t c) {
    if (c < latin.size()) return latin[c];
    return others[c];
  }

  Glyph& metrics(char32_t c) {
    if (c == kReplacementCharacter) return box;
    Glyph& g = slot(c);
    if (g.known) return g;
    g.known = true;
    if (is_invisible_control(c)) return g;
    if (c == '\t') {
      g.advance = 4 * metrics(' ').advance;
      return g;
    }
    const int index = file->ok ? stbtt_FindGlyphIndex(&file->info, int(c)) : 0;
    // The copy keeps index 0, by which kern, has_glyph and rasterise recognise a placeholder.
    if (index == 0) {
      g = box;
      return g;
    }
    g.index = index;
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&file->info, index, &adv, &lsb);
    g.advance = float(adv) * scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&file->info, index, scale, scale, &x0, &y0, &x1, &y1);
    g.x0 = x0;
    g.y0 = y0;
    g.width = x1 - x0;
    g.height = y1 - y0;
    return g;
  }

  // Makes sure the glyph's pixels are in the current atlas.
  void rasterise(Glyph& g) {
    GlyphAtlas& atlas = GlyphAtlas::instance();
    if (g.width <= 0 || g.height <= 0 || atlas.valid(g.region)) return;
    std::vector<std::uint8_t> pixels(size_t(g.width) * g.height, 0);
    if (g.index != 0) {
      stbtt_MakeGlyphBitmap(&file->info, pixels.data(), g.width, g.height, g.width, scale, scale, g.index);
    } else {
      // The placeholder: a hollow box.
      const int border = std::max(1, size / 16);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          if (x < border || y < border || x >= g.width - border || y >= g.height - border)
            pixels[size_t(y) * g.width + x] = 255;
    }
    if (auto r = atlas.add(g.width, g.height, pixels.data())) g.region = *r;
  }

  float kern(const Glyph& left, const Glyph& right) const {
    if (!file->ok || left.index == 0 || right.index == 0) return 0;
    // The left glyph takes the high 32 bits, so the pair (5, 7) and the pair (7, 5) have different
    // keys.
    const std::uint64_t key = (std::uint64_t(left.index) << 32) | std::uint32_t(right.index);
    auto it = kerns.find(key);
    if (it != kerns.end()) return it->second;
    const float k = float(stbtt_GetGlyphKernAdvance(&file->info, left.index, right.index)) * scale;
    kerns.emplace(key, k);
    return k;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::get(int pixel_size, bool bold) {
  // Per thread, like the atlas the fonts draw into: engines on two threads never share one.
  thread_local std::map<std::pair<int, bool>, std::shared_ptr<Font>> cache;
  // Clamped before the lookup, so sizes 400 and 1000 share one font.
  pixel_size = std::clamp(pixel_size, kMinPixelSize, kMaxPixelSize);
  auto& slot = cache[{pixel_size, bold}];
  if (!slot) slot = std::shared_ptr<Font>(new Font(std::make_unique<Impl>(pixel_size, bold)));
  return slot;
}

int Font::pixel_size() const { return impl_->size; }
bool Font::bold() const { return impl_->bold; }
float Font::ascent() const { return impl_->ascent; }
float Font::descent() const { return impl_->descent; }
float Font::line_height() const { return impl_->ascent + impl_->descent + impl_->line_gap; }
float Font::advance(char32_t c) const { return impl_->metrics(c).advance; }

float Font::kerning(char32_t left, char32_t right) const {
  return impl_->kern(impl_->metrics(left), impl_->metrics(right));
}

bool Font::has_glyph(char32_t c) const {
  const auto& g = impl_->metrics(c);
  // The placeholder is at least 3 wide, so index 0 with zero width means an invisible control,
  // which counts as present because it draws no box.
  return c != kReplacementCharacter && (g.index != 0 || g.width == 0);
}

float Font::measure(std::string_view utf8) const { return measure(decode_utf8(utf8)); }

// Adds up kerning and advances just as layout_line does, so the width matches the distance its pen
// moves.
float Font::measure(std::u32string_view text) const {
  float x = 0;
  const Impl::Glyph* previous = nullptr;
  for (char32_t c : text) {
    const Impl::Glyph& g = impl_->metrics(c);
    if (previous) x += impl_->kern(*previous, g);
    x += g.advance;
    previous = &g;
  }
  return x;
}

void Font::prepare(std::u32string_view text) const {
  // A start-over of the atlas half way drops the glyphs placed before it: go again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::uint64_t generation = GlyphAtlas::instance().generation();
    for (char32_t c : text) impl_->rasterise(impl_->metrics(c));
    if (GlyphAtlas::instance().generation() == generation) return;
  }
}

float Font::layout_line(std::string_view utf8, Vec2 pen, std::vector<GlyphQuad>& out) const {
  return layout_line(decode_utf8(utf8), pen, out);
}

float Font::layout_line(std::u32string_view text, Vec2 pen, std::vector<GlyphQuad>& out) const {
  // All glyphs are placed before any uv is read, since adding one later could move the atlas under
  // quads already made.
  prepare(text);
  GlyphAtlas& atlas = GlyphAtlas::instance();
  impl_->generation = atlas.generation();
  const float baseline = std::floor(pen.y + 0.5f);
  float x = pen.x;
  const Impl::Glyph* previous = nullptr;
  for (char32_t c : text) {
    const Impl::Glyph& g = impl_->metrics(c);
    if (previous) x += impl_->kern(*previous, g);
    if (g.width > 0 && g.height > 0 && atlas.valid(g.region)) {
      GlyphQuad q;
      // Only the quad is snapped, while x keeps its fraction, so rounding errors do not add up
      // along the line. The y axis flips from down to up: y0 = -10 with height 14 puts the bottom
      // edge 4 below the baseline.
      q.area = Rect(std::floor(x + 0.5f) + float(g.x0), baseline - float(g.y0 + g.height), float(g.width),
                    float(g.height));
      q.uv = atlas.uv(g.region);
      out.push_back(q);
    }
    x += g.advance;
    previous = &g;
  }
  return x;
}

const std::shared_ptr<const PixelImage>& Font::atlas() const { return GlyphAtlas::instance().image(); }
// Recorded by layout_line, so it stays 0 until this font has laid out a line.
std::uint64_t Font::atlas_generation() const { return impl_->generation; }

}  // namespace engine
