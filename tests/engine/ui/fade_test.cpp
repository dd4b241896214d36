// Colour cross-fades on real time run while the game is paused; on game time they wait.
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace engine;

namespace {

class Fades : public ui_test::UiTest {
 protected:
  // The image's own colour is opaque black; the fades change the tint, which is kept apart from
  // it.
  Image* overlay() {
    GameObject* o = ui::make_widget(*canvas_object, "Transition");
    ui::stretch(*o);
    auto* img = o->add_component<Image>();
    img->set_color(Color::black());
    return img;
  }
};

TEST_F(Fades, RealTimeFadeCompletesWhilePausedAndGameTimeFadeWaits) {
  Image* img = overlay();
  eng().clock().set_time_scale(0);
  // The third argument picks real time and the fourth includes alpha, so even with the time scale
  // at 0 the tint's alpha falls from 1 to 0, reaching 0.5 after 0.15 of the 0.3 seconds.
  img->cross_fade_color(Color(1, 1, 1, 0), 0.3f, true, true);
  run_for(0.15);
  EXPECT_NEAR(img->tint().a, 0.5f, 0.1f) << "half way after half the time";
  run_for(0.16);
  EXPECT_EQ(img->tint(), Color(1, 1, 1, 0));
  EXPECT_EQ(img->drawn_color().a, 0);

  img->cross_fade_color(Color(0, 0, 0, 1), 0.3f, false, true);
  run_for(2.0);
  EXPECT_EQ(img->tint(), Color(1, 1, 1, 0)) << "game time stands still";
  EXPECT_TRUE(img->fading());
  eng().clock().set_time_scale(1);
  // The waiting fade has used none of its time, so it still needs the full 0.3 seconds.
  run_for(0.31);
  EXPECT_EQ(img->tint(), Color(0, 0, 0, 1));
  EXPECT_FALSE(img->fading());
}

TEST_F(Fades, ShortZeroAndColourOnlyFades) {
  Image* img = overlay();
  img->cross_fade_color(Color(1, 1, 1, 0), 0.01f, true, true);
  frames(1);
  EXPECT_EQ(img->tint().a, 0) << "shorter than a frame: done by the next drawing";
  // A zero duration applies at once, without a frame being run; alpha keeps the 0 left by the fade
  // before.
  img->cross_fade_color(Color(1, 0, 0, 1), 0, false, false);
  EXPECT_EQ(img->tint(), Color(1, 0, 0, 0)) << "without use_alpha the alpha stays";
  img->cross_fade_alpha(1, 0.2f, true);
  img->cross_fade_color(Color(0, 0, 1, 1), 0.2f, true, true);  // replaces the running fade
  run_for(0.21);
  EXPECT_EQ(img->tint(), Color(0, 0, 1, 1));
  img->cross_fade_color(Color::white(), NAN, true, true);
  EXPECT_EQ(img->tint(), Color::white()) << "a bad duration fades at once";
}

}  // namespace
