// Interface texts (best fit, any Unicode, very long texts), immediate labels, and what
// a frame queues for the overlay.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include "engine/render/overlay.h"
#include "engine/ui/button.h"
#include "engine/ui/immediate.h"
#include "ui_fixture.h"

using namespace engine;

namespace {

// Each test puts widgets on the fixture's canvas, runs frames, and then reads back plain data: the
// font size a text settled on, the immediate labels, or the batches and triangles in the overlay
// queue. No pixels are compared. The queue describes the latest frame, so what a test changes must
// be followed by frames() before the queue is read. FrameTimeLabel supplies the one immediate
// label, from its on_gui, while the other tests use retained widgets or a scene file.
class Texts : public ui_test::UiTest {};

TEST_F(Texts, BestFitShrinksToTheRectangleAndKeepsItsSizeInCanvasUnits) {
  Text* t = ui::make_text(*canvas_object, "Health", "Slow Connection...", 20);
  ui::place_at(t->game_object(), {0.5f, 0.5f}, {0, 0}, {160, 60});
  t->best_fit = true;
  t->wrap = false;
  t->min_size = 10;
  t->max_size = 40;
  frames(1);
  // The exact size depends on the font's metrics, so it is kept for the later comparison and only
  // its range is checked here.
  const int fitted = t->resolved_font_size();
  EXPECT_LT(fitted, 40);
  EXPECT_GE(fitted, 10);
  // The width is measured at font_size, so it is scaled to the fitted size first: a text 200 wide
  // at size 20 is 160 wide at 16. The 2 is slack for rounding.
  EXPECT_LE(t->preferred_width() * float(fitted) / float(t->font_size), 160 + 2) << "it fits its width";
  t->set_text("OK");
  // No frame runs between set_text and this read, so the fitted size must follow a new text at
  // once and may not be a value left from the last layout.
  EXPECT_EQ(t->resolved_font_size(), 40) << "short text grows to the largest size";
  t->set_text("Slow Connection...");
  // From 1280 x 720 to 1920 x 1080 the canvas scale grows by 1.5; a size given in window pixels
  // would grow with it.
  Screen::of(eng()).set_resolution(1920, 1080, false);
  frames(1);
  EXPECT_NEAR(t->resolved_font_size(), fitted, 1) << "the same in canvas units at another window size";
  t->set_text(std::string(300, 'W'));
  EXPECT_EQ(t->resolved_font_size(), 10) << "nothing fits: the smallest";
}

TEST_F(Texts, AnyUnicodeAndVeryLongTextsDraw) {
  // A hex escape takes in every hex digit after it, so the literal is split before "c" and "d",
  // which would otherwise become part of the byte. The last two bytes can never occur in UTF-8.
  const std::string text = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\xA7\x80 \xFF\xFE";
  Text* t = ui::make_text(*canvas_object, "Name", text, 24);
  ui::place_at(t->game_object(), {0.5f, 0.5f}, {0, 0}, {600, 60});
  frames(1);
  EXPECT_EQ(t->text(), text) << "kept as given";
  // Twelve characters are visible, with the two invalid bytes counted as one box each, and a quad
  // is two triangles. Spaces need no quad.
  EXPECT_GE(overlay_queue(eng()).triangle_count(), 2u * 12) << "a quad per visible character, boxes included";

  std::string novel;
  // Each pass adds 9 bytes, 5 of them visible characters, so the text reaches 540000 bytes and
  // 300000 glyphs.
  for (int i = 0; i < 60000; ++i) novel += "tank \xE2\x80\xA2 ";
  t->set_text(novel);
  frames(2);
  // The limit is on drawing alone: the stored text keeps its full length.
  EXPECT_EQ(t->text().size(), novel.size());
  EXPECT_LE(overlay_queue(eng()).triangle_count(), 2u * 10000 + 100) << "drawing is bounded";
  EXPECT_TRUE(log.errors().empty());
}

// Draws the frame-time display the way the menu's behaviour does.
class FrameTimeLabel : public Behaviour {
 public:
  void on_gui() override {
    const int w = Screen::of(engine()).width(), h = Screen::of(engine()).height();
    // Both sizes are divided as integers before any conversion. At a height of 1080 the rectangle
    // is 2160 / 100 = 21 high and the font 2160 / 50 = 43.
    ui::label(engine(), Rect(0, 0, float(w), float(h * 2 / 100)), "16.7 ms (60 fps)", h * 2 / 50, Color(0, 0, 0.5f, 1),
              TextAnchor::UpperLeft);
  }
};

TEST_F(Texts, ImmediateLabelsAreQueuedForTheirFrameOnly) {
  auto& r = ClassRegistry::instance();
  if (!r.find("FrameTimeLabel")) r.add<FrameTimeLabel>("FrameTimeLabel");
  Screen::of(eng()).set_resolution(1920, 1080, false);
  make("FPS")->add_component<FrameTimeLabel>();
  // Labels kept from earlier frames would make the count 3 here.
  frames(3);
  const auto& labels = ui::labels_this_frame(eng());
  ASSERT_EQ(labels.size(), 1u) << "one per frame, not piling up";
  EXPECT_EQ(labels[0].font_size, 43);
  EXPECT_EQ(labels[0].rect.height, 21);
  EXPECT_EQ(labels[0].text, "16.7 ms (60 fps)");
  // Its glyphs sit at the top of the window.
  float lowest = 1e9f;
  for (const auto& b : overlay_queue(eng()).batches())
    for (const auto& v : b.triangles) lowest = std::min(lowest, v.position.y);
  // Window y grows upwards, so the top edge is 1080 and even the lowest vertex must lie within 60
  // of it.
  EXPECT_GT(lowest, 1080 - 60);
}

TEST_F(Texts, AWholeScreenDrawsFromOneImageInOneBatch) {
  Image* panel = ui::make_panel(*canvas_object, "Panel");
  ui::place_at(panel->game_object(), {0.5f, 0.5f}, {0, 0}, {500, 400});
  for (int i = 0; i < 5; ++i) {
    Button* b = ui::make_button(panel->game_object(), "B" + std::to_string(i), "Button " + std::to_string(i));
    ui::place_at(b->game_object(), {0.5f, 0.5f}, {0, 120.0f - 60.0f * float(i)}, {220, 44});
    // The labels run through font sizes 16 to 20, and they must share one image with each other
    // and with the panel and buttons for the batch to stay single.
    ui::make_text(panel->game_object(), "L" + std::to_string(i), "Label " + std::to_string(i), 16 + i, TextAnchor::MiddleLeft, i % 2 == 0);
  }
  frames(2);
  EXPECT_EQ(overlay_queue(eng()).batches().size(), 1u);
  EXPECT_EQ(ui->last_frame_stats().batches, 1u);
  EXPECT_GT(ui->last_frame_stats().triangles, 100u);
  const auto& b = overlay_queue(eng()).batches().front();
  ASSERT_TRUE(b.image);
  EXPECT_TRUE(b.image->alpha_only);
  for (const auto& v : b.triangles) {
    EXPECT_GE(v.uv.x, 0);
    EXPECT_LE(v.uv.y, 1);
  }
}

TEST_F(Texts, SpritesDrawFromTheirOwnPictureAndBadFilesAreReported) {
  // A 2 x 2 picture: red, green, blue, white.
  const unsigned char rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const auto file = (profile().path() / "cog.png").string();
  // The last argument is the row stride: 2 pixels of 4 bytes.
  ASSERT_TRUE(stbi_write_png(file.c_str(), 2, 2, 4, rgba, 8));
  const auto scene_file = profile().write("hud.json", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Bar", "children": [
        {"name": "Cog", "components": [{"type": "RectTransform", "size_delta": [64, 32]},
                                        {"type": "Image", "sprite": ")" + file + R"(", "preserve_aspect": true}]},
        {"name": "Missing", "components": [{"type": "Image", "sprite": "no/such/picture.png"}]}]}]}]})");
  // A missing picture costs an error line, not the load, which still returns true.
  ASSERT_TRUE(eng().scenes().load_file_now(scene_file, "Hud"));
  EXPECT_TRUE(log.has_error_containing("no/such/picture.png"));
  frames(1);
  // This points into the queue's own batches, so no frame may run while it is in use.
  const OverlayBatch* sprite_batch = nullptr;
  for (const auto& b : overlay_queue(eng()).batches())
    if (b.image && !b.image->alpha_only) sprite_batch = &b;
  ASSERT_TRUE(sprite_batch) << "the holder without a rect transform still draws its children";
  EXPECT_EQ(sprite_batch->image->width, 2);
  // Vertices are not shared between triangles: one quad is two triangles of three.
  ASSERT_EQ(sprite_batch->triangles.size(), 6u);
  float min_x = 1e9f, max_x = -1e9f;
  for (const auto& v : sprite_batch->triangles) min_x = std::min(min_x, v.position.x), max_x = std::max(max_x, v.position.x);
  EXPECT_NEAR(max_x - min_x, 32, 0.01f) << "square picture in a 64 x 32 rectangle keeps its aspect";
}

}  // namespace
