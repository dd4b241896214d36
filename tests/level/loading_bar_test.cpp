// The loading screen's bar shows the next scene loading: it starts empty, only ever
// grows, is seen at values in between, and is full before the scene switches.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/value.h"
#include "engine/ui/slider.h"
#include "level_fixture.h"

namespace {

using level_test::LevelTest;

TEST_F(LevelTest, TheLoadingBarFillsBeforeTheNextSceneShows) {
  load_and_play();
  engine::Scene* level = &eng().scene();
  engine::GameObject* bar_object = engine::find_path("/Canvas/Loading/Progress");
  ASSERT_NE(bar_object, nullptr);
  const engine::Handle<engine::Slider> bar(bar_object->get_component<engine::Slider>());
  ASSERT_TRUE(bar);

  // Every value the bar is given, up to the switch (drawn in the frame it is set).
  std::vector<float> seen{bar->value()};
  bar->on_value_changed.add_listener([&seen](const float& v) { seen.push_back(v); });
  ui()->Loading(engine::Value(std::string("2-Valley")), false);
  for (int frame = 0; frame < 600 && &eng().scene() == level; ++frame) frames(1);
  ASSERT_NE(&eng().scene(), level) << "the next scene came";
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0.0f);
  int between = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], seen[i - 1]) << "the bar never goes back";
    if (seen[i] > 0.05f && seen[i] < 0.95f) ++between;
  }
  EXPECT_GE(between, 3) << "the bar is seen on its way";
  EXPECT_FLOAT_EQ(seen.back(), 1.0f) << "full before the switch";
}

}  // namespace
