// Every action of a level that makes a sound plays it: firing, a shell's impact, an
// enemy's explosion, a cog, the engine (its pitch rising with speed), a click, the
// level's music, the finish and game-over jingles. Headless, the null device keeps the
// same logical state (which clip plays, from which source) that a player would hear.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "enemy/enemy.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/ui/ui_system.h"
#include "level/tank_sounds.h"
#include "level_fixture.h"

namespace {

using level_test::LevelTest;

class LevelSounds : public LevelTest {
 protected:
  // The clip plays now; with `on`, only from a source on that object.
  bool playing(const std::string& clip, engine::GameObject* on = nullptr) {
    const auto* audio = eng().system<engine::AudioSystem>();
    const double now = eng().clock().unscaled_time();
    for (const auto& v : audio->voices()) {
      if (!v.clip || v.clip->name() != clip || now >= v.ends) continue;
      if (!on || (v.source && &v.source->game_object() == on)) return true;
    }
    return false;
  }
  // Runs frames until the clip is heard, at most `seconds`.
  bool heard_within(double seconds, const std::string& clip) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      if (playing(clip)) return true;
      frames(1);
    }
    return playing(clip);
  }
  engine::GameObject* object(const std::string& path) { return find_path(path); }
};

TEST_F(LevelSounds, MusicEngineShotAndImpactPlayWhileDriving) {
  prefs().set_int("Music", 1);
  load_and_play();
  engine::GameObject* model = object("/Player/NewTank");
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(playing("sound:level_music"));
  EXPECT_TRUE(playing("sound:engine", model));
  auto* engine_source = model->get_component<engine::AudioSource>();
  const float idle = engine_source->pitch();

  input().set_axis_override("Vertical", 1);
  run(1.5);
  EXPECT_GT(model->get_component<game::EngineSound>()->throttle(), 0.3f);
  EXPECT_GT(engine_source->pitch(), idle + 0.2f) << "the engine revs with the tank's speed";
  input().set_axis_override("Vertical", NAN);
  run(2.5);
  EXPECT_LT(engine_source->pitch(), idle + 0.1f) << "and winds down when it stops";

  player()->Shoot();
  EXPECT_TRUE(playing("sound:shot", object("/Player/NewTank/Barrel")));
  EXPECT_TRUE(heard_within(4, "sound:impact")) << "a shell that lands is heard";

  pause_game();
  frames(2);
  EXPECT_FLOAT_EQ(engine_source->volume(), 0.0f) << "paused, the engine falls silent";
}

TEST_F(LevelSounds, MusicStaysOffWhenThePlayerSwitchedItOff) {
  prefs().set_int("Music", 0);
  load_and_play();
  EXPECT_FALSE(playing("sound:level_music"));
}

TEST_F(LevelSounds, AnEnemyExplodesACogPopsAndButtonsClick) {
  load_and_play();
  // A clean shot at Enemy 1, the others holding still.
  for (const char* other : {"Enemy 2", "Enemy 3"}) object(std::string("/Enemies/") + other)->get_component<game::Enemy>()->Disable();
  engine::GameObject* enemy = object("/Enemies/Enemy 1");
  enemy->get_component<engine::NavMeshAgent>()->set_is_stopped(true);
  enemy->transform().set_position({100, 8, 74});
  enemy->transform().set_euler_angles({0, 0, 0});
  object("/Player")->transform().set_position({100, 8, 60});
  object("/Player")->transform().set_euler_angles({0, 0, 0});
  run(1.5);
  player()->Shoot();
  EXPECT_TRUE(heard_within(1.5, "sound:explosion"));
  EXPECT_TRUE(enemy->get_component<game::Enemy>()->Dying);

  engine::GameObject* cog = object("/Cogs/Cog 1");
  ASSERT_NE(cog, nullptr);
  object("/Player")->transform().set_position(cog->transform().position() + engine::Vec3{0, 0.5f, 0});
  EXPECT_TRUE(heard_within(1, "sound:cog_pop"));

  engine::GameObject* pause = object("/Canvas/GameUI/Bar/Pause");
  ASSERT_NE(pause, nullptr);
  ASSERT_TRUE(engine::click_widget(*pause));
  EXPECT_TRUE(playing("sound:click", object("/Canvas")));
}

TEST_F(LevelSounds, TheFinishAndGameOverPlayTheirJinglesOverSilencedMusic) {
  prefs().set_int("Music", 1);
  load_and_play();
  ASSERT_TRUE(playing("sound:level_music"));
  ui()->Death(120);
  EXPECT_TRUE(playing("sound:game_over", object("/Canvas")));
  EXPECT_FALSE(playing("sound:level_music"));

  load_and_play();
  ui()->Finish(100, 3, 1, 90.0f, 2, 3);
  EXPECT_TRUE(playing("sound:finish", object("/Canvas")));
}

}  // namespace
