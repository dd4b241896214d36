// Leaving a level behind the loading screen takes the fades and waits of the fade-and-load
// and not a moment more: the next scene comes as soon as it has loaded, however far the
// loading bar has got, and the bar shows only what has been loaded.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/value.h"
#include "engine/ui/slider.h"
#include "level_fixture.h"

namespace level_test {
namespace {

constexpr double kFrame = 1.0 / 60;  // the virtual clock's frame

// A restart: the fade to black (TSpeed), the action 0.01 s later, TSpeed before the load
// starts; on the virtual clock a load takes no time.
TEST_F(LevelTest, ARestartSwitchesAsSoonAsTheLevelHasLoaded) {
  load_and_play();
  const float fade = ui()->TSpeed;
  ui()->Restart();
  const double took = testing_support::seconds_until_the_scene_switches(eng());
  EXPECT_GE(took, fade + 0.01 + fade);
  EXPECT_LE(took, fade + 0.01 + fade + 3 * kFrame);
  EXPECT_EQ(eng().scene().name(), "1-Hills");
}

TEST_F(LevelTest, TheLoadingBarShowsOnlyWhatHasLoaded) {
  load_and_play();
  engine::GameObject* bar_object = find_path("/Canvas/Loading/Progress");
  ASSERT_NE(bar_object, nullptr);
  const engine::Handle<engine::Slider> bar(bar_object->get_component<engine::Slider>());
  ASSERT_TRUE(bar);
  std::vector<float> seen;
  bar->on_value_changed.add_listener([&seen](const float& v) { seen.push_back(v); });
  ui()->Loading(engine::Value(std::string("2-Valley")), false);
  const double took = testing_support::seconds_until_the_scene_switches(eng());
  EXPECT_LE(took, ui()->TSpeed + 3 * kFrame) << "the load starts after one fade and is not held back";
  EXPECT_EQ(eng().scene().name(), "2-Valley");
  // The bar was set to 0 and never ran ahead: a load that is done at once leaves it there.
  for (float v : seen) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace level_test
