/*
 * Checks the way from bytes to placed glyphs: decoding UTF-8, measuring and laying out one line
 * with a font, then wrapping, aligning, cutting and fitting text in a rectangle. The font takes
 * UTF-8 bytes, while the rectangle layout takes code points already decoded. Both give quads that
 * pair an area, with y growing upwards, with a part of the font's atlas. Fonts come from a cache
 * shared by all callers, so asking twice for one size gives the same object.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/text/font.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_layout.h"

using namespace engine;

namespace {

TEST(Utf8, DecodesValidTextAndReplacesBrokenSequences) {
  struct Case {
    std::string bytes;
    std::u32string expected;
  };
  // Each byte that is not part of a valid sequence becomes its own U+FFFD, so the three-byte
  // surrogate gives three and the two bytes of a cut sequence give two.
  const Case cases[] = {
      {"Tank", U"Tank"},
      {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},                 // two-byte
      {"\xE2\x82\xAC", U"\u20AC"},                             // three-byte
      {"\xF0\x9F\x98\x80", U"\U0001F600"},                     // four-byte
      {"a\xFF" "b", U"a\uFFFDb"},                              // stray byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                           // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},                 // surrogate
      {"\xE2\x82", U"\uFFFD\uFFFD"},                           // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8(c.bytes), c.expected) << c.bytes;
    // Encoding is checked only where nothing was replaced, since U+FFFD no longer tells which byte
    // it stood for.
    if (c.expected.find(U'\uFFFD') == std::u32string::npos) {
      EXPECT_EQ(encode_utf8(c.expected), c.bytes);
    }
  }
}

TEST(FontTest, MetricsMeasureAndLayoutAgree) {
  auto font = Font::get(20);
  EXPECT_EQ(font->pixel_size(), 20);
  EXPECT_GT(font->ascent(), 10);
  EXPECT_GT(font->descent(), 2);
  EXPECT_GE(font->line_height(), font->ascent() + font->descent());
  EXPECT_EQ(Font::get(20).get(), font.get()) << "sizes are cached";
  EXPECT_NE(Font::get(20, true).get(), font.get());

  std::vector<GlyphQuad> quads;
  // The result is the x where the text ends, so taking off the start at 100 must give the measured
  // width.
  const float end = font->layout_line("Hi there", {100, 50}, quads);
  EXPECT_EQ(quads.size(), 7u) << "the space draws nothing";
  EXPECT_NEAR(end - 100, font->measure("Hi there"), 0.01);
  EXPECT_GT(Font::get(20, true)->measure("Hi there"), font->measure("Hi there")) << "bold is wider";
  for (const auto& q : quads) {
    EXPECT_GE(q.area.x, 99);
    EXPECT_LE(q.area.x_max(), end + 2);
    EXPECT_GE(q.uv.x, 0);
    EXPECT_LE(q.uv.x_max(), 1);
    EXPECT_LE(q.uv.y_max(), 1);
  }
  // 'H' stands on the baseline; its pixels are in the atlas.
  EXPECT_NEAR(quads[0].area.y, 50, 1.01);
  const auto& img = *font->atlas();
  ASSERT_EQ(img.rgba.size(), size_t(img.width) * img.height) << "one byte per pixel";
  // A column one tenth of the way into H, on its left stem. The loop counts the rows where that
  // column is more than half covered; with one byte per pixel the index has no factor of 4.
  const int px = int((quads[0].uv.x + quads[0].uv.width * 0.1f) * img.width);
  int covered = 0;
  for (int y = int(quads[0].uv.y * img.height); y < int(quads[0].uv.y_max() * img.height); ++y)
    covered += img.rgba[size_t(y) * img.width + px] > 128;
  EXPECT_GT(covered, 5) << "the left stem of H is drawn";
}

TEST(FontTest, MissingGlyphsAndBrokenBytesDrawPlaceholderBoxes) {
  auto font = Font::get(16);
  EXPECT_TRUE(font->has_glyph(U'A'));
  EXPECT_TRUE(font->has_glyph(U'\u00E9'));
  EXPECT_FALSE(font->has_glyph(U'\u4E16')) << "DejaVu Sans has no CJK";
  EXPECT_FALSE(font->has_glyph(U'\uFFFD'));
  std::vector<GlyphQuad> quads;
  // Gives a, a box for U+4E16, b, and a box for the stray byte, so the boxes are quads 1 and 3.
  font->layout_line("a\xE4\xB8\x96" "b\xFF", {0, 0}, quads);
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_GT(quads[1].area.width, 3);
  EXPECT_EQ(quads[1].area.width, quads[3].area.width) << "the same box for both";
  // Control characters take no room.
  EXPECT_EQ(font->measure("a\x01" "b"), font->measure("ab"));
}

TEST(TextLayoutTest, WrapsAlignsAndTruncates) {
  const std::u32string text = U"The quick brown fox jumps over the lazy dog";
  TextLayoutSettings s;
  s.pixel_size = 18;
  s.alignment = TextAnchor::UpperRight;
  const Rect rect(10, 20, 150, 200);
  auto out = layout_text(text, rect, s);
  ASSERT_GT(out.lines.size(), 2u);
  for (const auto& l : out.lines) {
    EXPECT_LE(l.width, rect.width + 0.5f);
    EXPECT_NEAR(l.x + l.width, rect.x_max(), 1.0f) << "right aligned";
    EXPECT_NE(text[l.begin], U' ') << "no line starts with the space it broke at";
  }
  // The rectangle's top is 20 + 200 = 220, and the first baseline lies one ascent below it.
  EXPECT_NEAR(out.lines[0].baseline, rect.y_max() - out.font->ascent(), 1.0f);
  for (const auto& q : out.quads) EXPECT_GE(q.area.x, rect.x - 2);

  s.alignment = TextAnchor::MiddleCenter;
  s.wrap = false;
  out = layout_text(U"Centre", rect, s);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_NEAR(out.lines[0].x + out.lines[0].width * 0.5f, rect.center().x, 1.0f);

  s.wrap = true;
  s.truncate = true;
  // At 18 pixels a height of 30 holds one line, and the rest of the text is cut.
  out = layout_text(text, Rect(0, 0, 150, 30), s);
  EXPECT_EQ(out.lines.size(), 1u);
  EXPECT_TRUE(out.truncated);

  // A word longer than the line breaks between characters.
  out = layout_text(std::u32string(200, U'W'), Rect(0, 0, 100, 1000), TextLayoutSettings{});
  EXPECT_GT(out.lines.size(), 10u);
  for (const auto& l : out.lines) EXPECT_LE(l.width, 100.5f);
}

TEST(TextLayoutTest, BestFitPicksTheLargestSizeThatFits) {
  const std::u32string text = U"Killed: 12/20";
  TextLayoutSettings s;
  s.best_fit = true;
  s.wrap = false;
  s.min_pixel_size = 8;
  s.max_pixel_size = 60;
  const Rect rect(0, 0, 120, 40);
  const auto out = layout_text(text, rect, s);
  // Strictly inside the limits, so the size comes from the fit and not from a limit, and one size
  // larger was still allowed.
  ASSERT_GT(out.pixel_size, 8);
  ASSERT_LT(out.pixel_size, 60);
  // Measures the unwrapped text at a given size with half a pixel of slack. Passing at the chosen
  // size and failing one above it makes that size the largest.
  auto fits = [&](int size) {
    const Vec2 need = measure_text(text, *Font::get(size), rect.width, false, 1);
    return need.x <= rect.width + 0.5f && need.y <= rect.height + 0.5f;
  };
  EXPECT_TRUE(fits(out.pixel_size));
  EXPECT_FALSE(fits(out.pixel_size + 1));
  // Nothing fits a zero-size rectangle: the smallest size, and no crash.
  EXPECT_EQ(layout_text(text, Rect(0, 0, 0, 0), s).pixel_size, 8);
}

TEST(TextLayoutTest, VeryLongTextIsBounded) {
  std::u32string text;
  // Each round adds 7 code points, one of them without a glyph in the font, for 350000 in all
  // against a limit of 5000 glyphs.
  for (int i = 0; i < 50000; ++i) text += U"word \u4E16 ";
  TextLayoutSettings s;
  s.max_glyphs = 5000;
  const auto out = layout_text(text, Rect(0, 0, 800, 600), s);
  EXPECT_TRUE(out.truncated);
  EXPECT_LE(out.quads.size(), 5000u);
  // The lower bound rules out passing by drawing next to nothing.
  EXPECT_GT(out.quads.size(), 1000u);
}

}  // namespace
