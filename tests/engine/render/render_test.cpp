// Draws a small level in a real window (Xvfb and Mesa under CI) and checks the picture:
// sky above, ground below, the tank in the middle; shadows and the far clip plane change
// what is seen.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "engine/input/input.h"
#include "engine/render/blur_effect.h"
#include "engine/render/overlay.h"
#include "engine/render/particle_effect.h"
#include "engine/render/text_mesh.h"
#include "engine/render/quality.h"
#include "engine/render/render_system.h"
#include "engine/render/window_display.h"
#include "engine/render/screen.h"
#include "engine/render/render_scene.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

// Each test sets up a scene or fills the overlay queue on one windowed engine, then hands over to
// draw(), which runs frames and reads the saved screenshot back as a Picture. Colour predicates,
// pixel counts or sums then judge that picture, with margins instead of exact values for the lit
// scene. Tests that compare two pictures change one setting on the same engine between draws, so
// the setting explains the difference. Picture rows count from the top while overlay rectangles
// count from the bottom, and at_bottom() converts between them.
struct Pixel {
  int r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  Pixel at(int x, int y_from_top) const {
    // Four bytes a pixel, rows packed without padding: at width 640 the point (320, 180) starts at
    // byte (180 * 640 + 320) * 4 = 462080. The point must lie inside the picture.
    const std::size_t i = (std::size_t(y_from_top) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  // The mean colour of a square around a point.
  Pixel mean(int cx, int cy, int half) const {
    // The square is 2 * half + 1 pixels wide, so half = 4 averages 81 pixels and n cannot be zero
    // for half >= 0. The whole square must fit inside the picture.
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = cy - half; y <= cy + half; ++y)
      for (int x = cx - half; x <= cx + half; ++x) {
        const Pixel p = at(x, y);
        r += p.r, g += p.g, b += p.b, ++n;
      }
    return {int(r / n), int(g / n), int(b / n)};
  }
};

// Red must lead both other channels by more than 60, so grey and white fail however bright they
// are.
bool reddish(Pixel p) { return p.r > p.g + 60 && p.r > p.b + 60; }
// Blue may trail green by up to 10, so a colour such as (120, 200, 195) still counts as sky.
bool sky_like(Pixel p) { return p.b > 150 && p.b >= p.r && p.b >= p.g - 10; }
// Green must beat blue, but red may lead green by up to 40: brownish (130, 100, 60) passes, any
// grey fails.
bool ground_like(Pixel p) { return p.g > p.b && p.g >= p.r - 40; }

class Rendering : public ::testing::Test {
 protected:
  Rendering() {
    register_render_classes();
    auto options = testing_support::EngineTest::default_options(profile_.path());
    options.headless = false;
    engine_ = std::make_unique<Engine>(options);
    engine_->add_system(std::make_unique<Input>());
    RenderOptions ro;
    ro.window_required = true;
    ro.display = &gl_display();
    render_ = engine_->add_system(std::make_unique<RenderSystem>(*engine_, ro));
    QualitySettings::of(eng()).shadow_distance = 200;
    // With a single cascade asked for, the shadow test can expect exactly 1 in the stats.
    QualitySettings::of(eng()).shadow_cascades = 1;
    QualitySettings::of(eng()).anti_aliasing = 0;
    // The sample points in the tests are written for this size; (320, 180) is its centre.
    Screen::of(eng()).set_resolution(640, 360, false);
  }
  // The engine goes first, while the profile directory its options point to still exists. render_
  // dangles from here on.
  ~Rendering() override { engine_.reset(); }
  Engine& eng() { return *engine_; }

  // Draws a frame, saves it as a PNG and reads the file back.
  Picture draw(const std::string& name, int frames = 2) {
    // Overlay tests pass one frame: the queue is emptied once drawn, so a second frame would
    // replace the picture with one lacking the quads.
    engine_->run_frames(frames);
    const auto file = profile_.path() / (name + ".png");
    EXPECT_TRUE(render_->save_screenshot(file));
    if (const char* keep = std::getenv("IRONCOG_RENDER_TEST_OUT")) {
      std::filesystem::create_directories(keep);
      // Overwriting lets a repeated run into the same directory replace its pictures; without it
      // copy_file would throw on an existing file.
      std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    Picture pic;
    int channels = 0;
    // The final 4 forces RGBA whatever the file holds, which the stride in Picture::at relies on;
    // channels receives the file's own count.
    std::uint8_t* data = stbi_load(file.string().c_str(), &pic.width, &pic.height, &channels, 4);
    // An ASSERT cannot be used here, because it returns without a value and this method returns a
    // Picture.
    EXPECT_NE(data, nullptr) << "the screenshot is a readable PNG";
    if (data) {
      pic.rgba.assign(data, data + std::size_t(pic.width) * pic.height * 4);
      stbi_image_free(data);
    }
    return pic;
  }

  Scene& scene() { return engine_->scene(); }

  testing_support::TempDir profile_;
  std::unique_ptr<Engine> engine_;
  // Owned by the engine, which took the unique_ptr in add_system.
  RenderSystem* render_ = nullptr;
};

TEST_F(Rendering, SkyAboveGroundBelowAndTheTankInTheMiddle) {
  ASSERT_TRUE(render_->has_window()) << render_->error();
  render_test::build_level(scene());
  const Picture pic = draw("level");
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 360);
  for (int x : {20, 320, 620}) {
    // Half 4 around row 8 reads rows 4 to 12, clear of the picture's edge.
    const Pixel top = pic.mean(x, 8, 4);
    EXPECT_TRUE(sky_like(top)) << "top at x " << x << ": " << top.r << "," << top.g << "," << top.b;
    const Pixel bottom = pic.mean(x, 350, 4);
    EXPECT_TRUE(ground_like(bottom)) << "bottom at x " << x << ": " << bottom.r << "," << bottom.g << "," << bottom.b;
  }
  const Pixel centre = pic.mean(320, 180, 3);
  EXPECT_TRUE(reddish(centre)) << "centre: " << centre.r << "," << centre.g << "," << centre.b;
}

TEST_F(Rendering, AResolutionBeyondTheDisplayIsCutToItWithALine) {
  ASSERT_TRUE(render_->has_window()) << render_->error();
  LogCapture log;
  Screen::of(eng()).set_resolution(16384, 16384, false);
  engine_->run_frames(2);
  EXPECT_LT(Screen::of(eng()).width(), 16384);
  EXPECT_LT(Screen::of(eng()).height(), 16384);
  EXPECT_TRUE(log.has_info_containing("Resolution 16384x16384 is larger than the display"));
  // A size that fits is taken as it is, without a line.
  log.clear();
  Screen::of(eng()).set_resolution(320, 200, false);
  engine_->run_frames(2);
  EXPECT_EQ(Screen::of(eng()).width(), 320);
  EXPECT_EQ(Screen::of(eng()).height(), 200);
  EXPECT_FALSE(log.has_info_containing("larger than the display"));
}

TEST_F(Rendering, ShadowDistanceTurnsTheShadowsOnAndOff) {
  render_test::build_level(scene());
  QualitySettings::of(eng()).shadow_distance = 0;
  const Picture without = draw("no_shadows");
  // The cascade setting is still 1 here; the distance of 0 alone brings the drawn count to zero.
  EXPECT_EQ(render_->stats().shadow_cascades, 0);
  QualitySettings::of(eng()).shadow_distance = 200;
  const Picture with = draw("shadows");
  EXPECT_EQ(render_->stats().shadow_cascades, 1);
  // The loop indexes both buffers by one size, so a mismatch has to stop the test.
  ASSERT_EQ(with.rgba.size(), without.rgba.size());
  // Shadowed pixels get darker, and nothing gets brighter.
  long darker = 0, brighter = 0;
  for (std::size_t i = 0; i < with.rgba.size(); i += 4) {
    const int a = with.rgba[i] + with.rgba[i + 1] + with.rgba[i + 2];
    const int b = without.rgba[i] + without.rgba[i + 1] + without.rgba[i + 2];
    // The sums run from 0 to 765, so 30 is about 10 a channel: from 300, a pixel at 270 is not
    // counted and one at 269 is.
    if (a < b - 30) ++darker;
    if (a > b + 30) ++brighter;
  }
  EXPECT_GT(darker, 400) << "the tank casts a shadow on the ground";
  EXPECT_LT(brighter, darker / 20);
}

TEST_F(Rendering, FarClipPlaneHidesWhatIsBeyondIt) {
  const auto level = render_test::build_level(scene(), 120, true);
  auto* camera = level.camera->get_component<Camera>();
  camera->far_clip_plane = 300;
  // This first picture is the control: it proves the tank covers the centre, so its absence in the
  // second comes from the clip plane.
  EXPECT_TRUE(reddish(draw("far_300").mean(320, 180, 1))) << "at 300 m of far clip the tank 120 m away shows";
  camera->far_clip_plane = 80;
  const Pixel centre = draw("far_80").mean(320, 180, 1);
  EXPECT_FALSE(reddish(centre)) << centre.r << "," << centre.g << "," << centre.b;
}

// Pixel rows counted from the bottom, as the overlay places them.
Pixel at_bottom(const Picture& p, int x, int y_from_bottom) { return p.at(x, p.height - 1 - y_from_bottom); }

OverlayBatch quad(Rect r, Color c, std::shared_ptr<const OverlayImage> image = nullptr) {
  OverlayBatch b;
  // The second pair is the texture coordinate, whose v runs against y: 1 along the bottom edge, 0
  // along the top.
  const OverlayVertex v00{{r.x, r.y}, {0, 1}, c}, v10{{r.x_max(), r.y}, {1, 1}, c};
  const OverlayVertex v11{{r.x_max(), r.y_max()}, {1, 0}, c}, v01{{r.x, r.y_max()}, {0, 0}, c};
  // Two triangles sharing the diagonal from v00 to v11, both counter-clockwise with y upwards.
  b.triangles = {v00, v10, v11, v00, v11, v01};
  b.image = std::move(image);
  return b;
}

TEST_F(Rendering, OverlayDrawsOnTopInPixelsWithImagesFollowingTheirRevision) {
  render_test::build_level(scene());
  auto image = std::make_shared<OverlayImage>();
  image->width = image->height = 2;
  image->rgba.assign(16, 0);
  for (int i = 0; i < 4; ++i) image->rgba[i * 4 + 1] = image->rgba[i * 4 + 3] = 255;  // green
  auto coverage = std::make_shared<OverlayImage>();
  coverage->width = 2;
  coverage->height = 1;
  // One byte a pixel instead of four, so this 2 by 1 image needs just two bytes.
  coverage->alpha_only = true;
  coverage->rgba = {255, 0};  // left half covered, right half clear
  auto queue_all = [&] {
    overlay_queue(eng()).add(quad({10, 10, 50, 30}, {1, 0, 1, 1}));
    overlay_queue(eng()).add(quad({100, 10, 40, 40}, Color::white(), image));
    OverlayBatch clipped = quad({200, 10, 100, 40}, {1, 1, 0, 1});
    clipped.clip = true;
    // Keeps the left 30 of the quad's 100 pixels, so the check at x 215 falls inside and the one
    // at 260 outside.
    clipped.clip_rect = {200, 10, 30, 40};
    overlay_queue(eng()).add(std::move(clipped));
    // The image's halves meet at x 450; the checks at 410 and 490 stay well away from that seam,
    // where filtering could mix them.
    OverlayBatch text = quad({400, 100, 100, 20}, {0, 0, 1, 1}, coverage);
    overlay_queue(eng()).add(std::move(text));
  };
  queue_all();
  Picture pic = draw("overlay", 1);
  auto is = [](Pixel p, int r, int g, int b) { return std::abs(p.r - r) < 8 && std::abs(p.g - g) < 8 && std::abs(p.b - b) < 8; };
  EXPECT_TRUE(is(at_bottom(pic, 30, 25), 255, 0, 255)) << "a colour quad, origin at the bottom-left";
  EXPECT_TRUE(is(at_bottom(pic, 120, 30), 0, 255, 0)) << "an RGBA image";
  EXPECT_TRUE(is(at_bottom(pic, 215, 30), 255, 255, 0)) << "inside the clip rectangle";
  EXPECT_FALSE(is(at_bottom(pic, 260, 30), 255, 255, 0)) << "outside the clip rectangle nothing is drawn";
  EXPECT_TRUE(is(at_bottom(pic, 410, 110), 0, 0, 255)) << "a covered part of a coverage image";
  EXPECT_FALSE(is(at_bottom(pic, 490, 110), 0, 0, 255)) << "an uncovered part lets the scene through";
  EXPECT_TRUE(overlay_queue(eng()).batches().empty()) << "the queue is emptied once drawn";
  // The bytes change in place in the image the earlier batch shared, with the revision left alone,
  // so the next draw must still show green.
  for (int i = 0; i < 4; ++i) image->rgba[i * 4] = 255, image->rgba[i * 4 + 1] = 0;  // red now
  overlay_queue(eng()).add(quad({100, 10, 40, 40}, Color::white(), image));
  EXPECT_TRUE(is(at_bottom(draw("overlay_same_revision", 1), 120, 30), 0, 255, 0)) << "same revision: not uploaded again";
  // Raised after the bytes are final and before the draw that should pick them up.
  ++image->revision;
  overlay_queue(eng()).add(quad({100, 10, 40, 40}, Color::white(), image));
  EXPECT_TRUE(is(at_bottom(draw("overlay_new_revision", 1), 120, 30), 255, 0, 0)) << "a new revision is uploaded";
}

// How much neighbouring pixels differ: a blurred picture has less of it.
long sharpness(const Picture& p) {
  long sum = 0;
  // Every second row is enough for a comparison. Blurring lowers the sum for fine detail, not for
  // a lone edge: 0, 0, 90, 0, 0 gives 180 and, averaged over three, 0, 30, 30, 30, 0 gives 60,
  // while a step from 0 to 90 gives 90 either way.
  for (int y = 0; y < p.height; y += 2)
    for (int x = 1; x < p.width; ++x) {
      const Pixel a = p.at(x, y), b = p.at(x - 1, y);
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  return sum;
}

TEST_F(Rendering, BlurEffectSoftensTheCamerasPicture) {
  const auto level = render_test::build_crowded_level(scene());
  const long sharp = sharpness(draw("crowd"));
  auto* blur = level.camera->add_component<BlurEffect>();
  const long soft = sharpness(draw("crowd_blurred"));
  EXPECT_LT(soft, sharp / 2);
  blur->set_enabled(false);
  // Disabling the component must bring the sharp picture back without removing it; 5 percent
  // leaves room for small changes between frames.
  EXPECT_NEAR(double(sharpness(draw("crowd_unblurred"))), double(sharp), double(sharp) * 0.05);
}

TEST_F(Rendering, ExplosionsAndNameTagsShowUp) {
  const auto level = render_test::build_level(scene());
  auto count = [](const Picture& p, auto pred) {
    long n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) n += pred(p.at(x, y));
    return n;
  };
  // The ceiling on blue keeps white out, so the name tag cannot be counted as fire.
  auto fiery = [](Pixel p) { return p.r > 200 && p.g > 90 && p.b < 120 && p.r > p.b + 100; };
  auto white = [](Pixel p) { return p.r > 235 && p.g > 235 && p.b > 235; };
  // The plain scene may already hold matching pixels, so the checks below measure the increase
  // over this picture.
  const Picture before = draw("before_effects");
  GameObject* boom = scene().create_object("Boom", level.tank);
  // Local to the tank, its parent: the burst sits 1.5 to the side and 1 up, clear of the tag 3
  // above.
  boom->transform().set_local_position({1.5f, 1, 0});
  boom->add_component<ParticleEffect>()->play();
  GameObject* tag = scene().create_object("NameTag", level.tank);
  tag->transform().set_local_position({0, 3, 0});
  auto* text = tag->add_component<TextMesh>();
  text->text = "Bot_3";
  text->size = 1;
  // Gives the burst time to develop; draw() then runs its own two frames, so the picture is taken
  // slightly later than 0.15 seconds.
  engine_->run_for(0.15);
  const Picture after = draw("effects");
  EXPECT_GT(count(after, fiery), count(before, fiery) + 200) << "the fireball";
  EXPECT_GT(count(after, white), count(before, white) + 100) << "the white name tag";
}

}  // namespace
