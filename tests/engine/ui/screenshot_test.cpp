// The sample screen drawn by the real renderer in a window (under Xvfb and Mesa when
// there is no display): saved as PNG files to look at, and checked for what makes it
// legible: the panel stands out from the backdrop, the title's glyphs contrast with
// the panel, the accent button is blue, the toggle's check shows, the list opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/render_system.h"
#include "engine/render/window_display.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_system.h"
#include "sample_screen.h"
#include "support/engine_fixture.h"

using namespace engine;

// The system's OpenGL and D-Bus libraries keep allocations to the end of the process,
// which the leak checker of the sanitizer build would report; this program checks the
// picture, and the headless interface tests check our own memory.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  int luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

class Screenshot : public ::testing::Test {
 protected:
  Screenshot() {
    register_ui_classes();
    EngineOptions o = testing_support::EngineTest::default_options(profile.path());
    o.headless = false;
    eng = std::make_unique<Engine>(o);
    Screen::of(*eng).set_resolution(1280, 720, false);
    input = eng->add_system(std::make_unique<Input>());
    ui = eng->add_system(std::make_unique<UiSystem>());
    RenderOptions ro;
    ro.display = &gl_display();
    render = eng->add_system(std::make_unique<RenderSystem>(*eng, ro));
  }
  ~Screenshot() override { eng.reset(); }

  // Pixel at window coordinates (origin at the bottom-left, as the interface uses).
  Rgb pixel(int x, int y) const {
    const int row = height - 1 - y;
    const size_t i = (size_t(row) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  void grab(const std::string& file) {
    ASSERT_TRUE(render->read_pixels(width, height, pixels));
    const char* dir = std::getenv("IRONCOG_SCREENSHOT_DIR");
    const std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / file;
    EXPECT_TRUE(render->save_screenshot(out));
    std::cout << "screenshot: " << std::filesystem::absolute(out).string() << "\n";
  }
  // Darkest and brightest luma inside a window rectangle.
  std::pair<int, int> luma_range(Rect r) const {
    int lo = 255, hi = 0;
    for (int y = int(r.y); y < int(r.y_max()); ++y)
      for (int x = int(r.x); x < int(r.x_max()); ++x) {
        const int l = pixel(x, y).luma();
        lo = std::min(lo, l);
        hi = std::max(hi, l);
      }
    return {lo, hi};
  }

  testing_support::TempDir profile;
  std::unique_ptr<Engine> eng;
  Input* input = nullptr;
  UiSystem* ui = nullptr;
  RenderSystem* render = nullptr;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

TEST_F(Screenshot, SampleScreenIsLegible) {
  ASSERT_TRUE(render->has_window()) << render->error();
  GameObject* canvas = ui::make_canvas(eng->scene(), "Canvas");
  const ui_test::SampleScreen s = ui_test::build_sample_screen(*canvas);
  s.map->set_value(3);
  eng->run_frames(3);
  grab("ui_sample_screen.png");
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 720);

  const Rect panel = RectTransform::of(s.panel->game_object())->screen_rect();
  const Rgb inside = pixel(int(panel.x + 20), int(panel.center().y));
  const Rgb corner = pixel(4, 4);
  EXPECT_GT(inside.luma(), corner.luma() + 15) << "the panel stands out from the backdrop";
  EXPECT_GT(pixel(4, 715).luma(), corner.luma()) << "the backdrop's gradient";
  const Rgb outside_corner = pixel(int(panel.x) + 1, int(panel.y_max()) - 1);
  EXPECT_LT(outside_corner.luma(), inside.luma()) << "the panel's corners are rounded";

  const auto [title_dark, title_bright] = luma_range(RectTransform::of(s.title->game_object())->screen_rect());
  EXPECT_GT(title_bright, 200) << "white glyphs";
  EXPECT_LT(title_dark, 70) << "on a dark panel";

  const Rgb play = pixel(int(RectTransform::of(s.play->game_object())->screen_rect().x + 10),
                         int(RectTransform::of(s.play->game_object())->screen_rect().center().y));
  EXPECT_GT(play.b, play.r + 60) << "the accent button is blue";
  const Rect check = RectTransform::of(*s.team->game_object().find_child("Background"))->screen_rect();
  const auto [check_dark, check_bright] = luma_range(check);
  EXPECT_GT(check_bright - check_dark, 80) << "the check mark shows";
}

TEST_F(Screenshot, OpenListFocusedFieldAndHover) {
  ASSERT_TRUE(render->has_window()) << render->error();
  GameObject* canvas = ui::make_canvas(eng->scene(), "Canvas");
  const ui_test::SampleScreen s = ui_test::build_sample_screen(*canvas);
  eng->run_frames(1);
  s.name->activate_input_field();
  s.name->set_text("North \xE2\x80\xA2 Tanks");
  input->device_pointer_move(RectTransform::of(s.play->game_object())->screen_rect().center());
  eng->run_for(0.2);
  grab("ui_sample_screen_focus.png");
  const Rect play = RectTransform::of(s.play->game_object())->screen_rect();
  const Rgb hovered = pixel(int(play.x + 10), int(play.center().y));
  s.map->show();
  eng->run_frames(1);
  input->device_pointer_move(s.map->list_rect().center());
  eng->run_for(0.2);
  grab("ui_sample_screen_open.png");
  const Rect list = s.map->list_rect();
  const Rect field = RectTransform::of(s.name->game_object())->screen_rect();
  ASSERT_TRUE(list.width > 0);
  // The list covers the field below it.
  const Rect overlap(std::max(list.x, field.x), std::max(list.y, field.y), 40, 10);
  EXPECT_TRUE(list.contains(overlap.center()));
  const auto [lo, hi] = luma_range(list);
  EXPECT_GT(hi - lo, 120) << "the options are readable";
  const Rgb normal = pixel(int(play.x + 10), int(play.center().y));
  EXPECT_GT(hovered.luma(), normal.luma() + 5) << "hover brightens the button";
}

}  // namespace
