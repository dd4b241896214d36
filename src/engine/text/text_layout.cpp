/*
 * Turns decoded text into lines and glyph quads placed in a rectangle. break_lines cuts the text
 * at newlines and hands each paragraph to wrap_paragraph when wrapping applies. measure_text and
 * the best-fit search use those same breaks, so measuring and drawing agree on them. layout_text
 * then runs in a fixed order: limit the text, choose the size, break, drop lines that don't fit,
 * and align what remains. The y axis points up, so later lines have smaller baselines.
 */
#include "engine/text/text_layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// The first line counts as ascent plus descent, and each further line adds one spaced line height.
// With ascent 12, descent 4, line height 20 and spacing 1, three lines take 16 + 40 = 56.
float block_height(const Font& font, std::size_t lines, float spacing) {
  if (lines == 0) return 0;
  return font.ascent() + font.descent() + float(lines - 1) * font.line_height() * spacing;
}

// Greedy word wrap of one paragraph [begin, end) into lines.
void wrap_paragraph(const std::u32string& text, std::size_t begin, std::size_t end, const Font& font, float width,
                    std::vector<TextLine>& out) {
  const std::u32string_view all(text);
  // Tolerance so that text measured to fit exactly is not wrapped by rounding.
  const float limit = width + 0.01f;
  // The range [line_start, i) holds what the current line has accepted so far; i stays at
  // line_start until a first word fits.
  std::size_t line_start = begin, i = begin;
  float line_width = 0;  // of [line_start, i)
  bool pushed = false;
  while (i < end) {
    std::size_t word_start = i;
    while (word_start < end && is_space(text[word_start])) ++word_start;
    if (word_start == end) break;
    std::size_t word_end = word_start;
    while (word_end < end && !is_space(text[word_end])) ++word_end;
    // Measured from the start of the line rather than summed word by word, so the spaces between
    // the words count too.
    const float with_word = font.measure(all.substr(line_start, word_end - line_start));
    if (with_word <= limit) {
      line_width = with_word;
      i = word_end;
      continue;
    }
    if (i > line_start) {
      // Wrap before the word; the spaces at the break are dropped.
      out.push_back({line_start, i, 0, 0, line_width});
      pushed = true;
      // The word isn't placed yet: the next round measures it again, alone on a fresh line.
      line_start = i = word_start;
      line_width = 0;
      continue;
    }
    // A word wider than the whole line: break it between characters.
    std::size_t cut = line_start;
    float w = 0;
    while (cut < word_end) {
      float next = w + font.advance(text[cut]);
      // The first character on a line gets no kerning, as its neighbour sits on the line before.
      if (cut > line_start) next += font.kerning(text[cut - 1], text[cut]);
      // Testing cut > line_start lets one character through even when it is wider than the limit;
      // without it the loop would push empty lines forever. At width 50 with characters 20 wide, a
      // line takes two.
      if (next > limit && cut > line_start) break;
      w = next;
      ++cut;
    }
    out.push_back({line_start, cut, 0, 0, w});
    pushed = true;
    line_start = i = cut;
    line_width = 0;
  }
  // An empty paragraph still gives one empty line, while a paragraph used up exactly by a forced
  // break gets no extra one.
  if (line_start < end || !pushed) out.push_back({line_start, end, 0, 0, font.measure(all.substr(line_start, end - line_start))});
}

}  // namespace

// Newlines belong to no range. Empty text gives one empty line, and "a\n" gives two, the second
// empty.
std::vector<TextLine> break_lines(const std::u32string& text, const Font& font, float width, bool wrap) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find(U'\n', start);
    const std::size_t end = nl == std::u32string::npos ? text.size() : nl;
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == U'\r') --stop;  // Windows line ends
    if (wrap && width > 0) {
      wrap_paragraph(text, start, stop, font, width, lines);
    } else {
      lines.push_back({start, stop, 0, 0, font.measure(std::u32string_view(text).substr(start, stop - start))});
    }
    if (nl == std::u32string::npos) break;
    start = nl + 1;
  }
  return lines;
}

Vec2 measure_text(const std::u32string& text, const Font& font, float width, bool wrap, float line_spacing) {
  const auto lines = break_lines(text, font, width, wrap);
  float w = 0;
  for (const auto& l : lines) w = std::max(w, l.width);
  return {w, block_height(font, lines.size(), line_spacing)};
}

namespace {

bool fits(const std::u32string& text, Rect rect, const TextLayoutSettings& s, int size) {
  auto font = Font::get(size, s.bold);
  const Vec2 need = measure_text(text, *font, rect.width, s.wrap, s.line_spacing);
  return need.x <= rect.width + 0.5f && need.y <= rect.height + 0.5f;
}

// Accepts the two bounds in either order. The halving relies on smaller sizes fitting whenever a
// larger one does.
int best_fit_size(const std::u32string& text, Rect rect, const TextLayoutSettings& s) {
  int lo = std::max(Font::kMinPixelSize, std::min(s.min_pixel_size, s.max_pixel_size));
  int hi = std::min(Font::kMaxPixelSize, std::max(s.min_pixel_size, s.max_pixel_size));
  if (fits(text, rect, s, hi)) return hi;
  // The largest size that fits; the smallest when nothing does.
  while (lo < hi) {
    // Rounds up so that lo = mid makes progress: with 10 and 11 left, mid is 11, whereas rounding
    // down would repeat 10 endlessly.
    const int mid = (lo + hi + 1) / 2;
    if (fits(text, rect, s, mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

}  // namespace

TextLayout layout_text(const std::u32string& full_text, Rect rect, const TextLayoutSettings& s) {
  TextLayout out;
  // Absurdly long texts are laid out up to the glyph limit only, which bounds the work.
  const bool too_long = full_text.size() > s.max_glyphs;
  const std::u32string clipped = too_long ? full_text.substr(0, s.max_glyphs) : std::u32string();
  const std::u32string& text = too_long ? clipped : full_text;
  out.truncated = too_long;
  // This return leaves font null and pixel_size 0, so callers must check before using the font.
  if (!(rect.width >= 0) || !(rect.height >= 0)) return out;  // also rejects NaN
  out.pixel_size = s.best_fit ? best_fit_size(text, rect, s) : std::clamp(s.pixel_size, Font::kMinPixelSize, Font::kMaxPixelSize);
  out.font = Font::get(out.pixel_size, s.bold);
  const Font& font = *out.font;
  font.prepare(text);

  out.lines = break_lines(text, font, rect.width, s.wrap);
  const float line_height = font.line_height() * s.line_spacing;
  if (s.truncate) {
    // Keep the lines whose whole height fits (at least none).
    std::size_t keep = 0;
    while (keep < out.lines.size() && block_height(font, keep + 1, s.line_spacing) <= rect.height + 0.5f) ++keep;
    if (keep < out.lines.size()) {
      out.lines.resize(keep);
      out.truncated = true;
    }
  }
  float widest = 0;
  for (const auto& l : out.lines) widest = std::max(widest, l.width);
  const float height = block_height(font, out.lines.size(), s.line_spacing);
  out.extent = {widest, height};

  // Relies on the enum listing left, centre, right within each row: LowerCenter is 7, giving
  // column 1 and row 2.
  const int column = int(s.alignment) % 3;  // 0 left, 1 centre, 2 right
  const int row = int(s.alignment) / 3;     // 0 upper, 1 middle, 2 lower
  float first_baseline;
  if (row == 0) first_baseline = rect.y_max() - font.ascent();
  else if (row == 1) first_baseline = rect.y + (rect.height + height) * 0.5f - font.ascent();
  else first_baseline = rect.y + height - font.ascent();

  std::size_t budget = s.max_glyphs;
  for (std::size_t i = 0; i < out.lines.size(); ++i) {
    TextLine& line = out.lines[i];
    line.baseline = first_baseline - float(i) * line_height;
    if (column == 0) line.x = rect.x;
    else if (column == 1) line.x = rect.x + (rect.width - line.width) * 0.5f;
    else line.x = rect.x_max() - line.width;
    // Rounds the pen start to a whole pixel, halves upward; the baseline stays as computed.
    line.x = std::floor(line.x + 0.5f);
    if (budget == 0) {
      out.truncated = true;
      continue;
    }
    std::size_t count = std::min(line.end - line.begin, budget);
    if (count < line.end - line.begin) out.truncated = true;
    budget -= count;
    font.layout_line(std::u32string_view(text).substr(line.begin, count), {line.x, line.baseline}, out.quads);
  }
  // Read after the last layout_line call, so a change during layout is included.
  out.atlas_generation = font.atlas_generation();
  return out;
}

}  // namespace engine
