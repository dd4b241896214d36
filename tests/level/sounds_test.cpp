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
#include "engine/physics/collider.h"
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

// Loudness in decibels of a clip's samples from `from` seconds for `seconds`, played at `gain`.
double level_db(const engine::AudioClip& clip, double from, double seconds, float gain) {
  const auto& s = clip.samples();
  const std::size_t first = std::min(s.size(), std::size_t(from * engine::AudioClip::kSampleRate));
  const std::size_t last = std::min(s.size(), first + std::size_t(seconds * engine::AudioClip::kSampleRate));
  double sum = 0;
  for (std::size_t i = first; i < last; ++i) sum += double(s[i]) * s[i];
  const double rms = last > first ? std::sqrt(sum / double(last - first)) : 0;
  return 20 * std::log10(std::max(rms * gain, 1e-9));
}

// A shell that lands out ahead, where a player fires at an enemy, is heard over the tank's own
// engine at the listener (the follow camera): over the impact's first tenth of a second it
// stands well above the idling engine's level (it stood 4 dB below it).
TEST_F(LevelSounds, AShellLandingAheadIsHeardWellOverTheEngine) {
  load_and_play();
  // In the open, and a bank 30 m ahead, where the enemy of a fight would be.
  player()->transform().set_pose({100, 2.8f, 50}, engine::Quat::euler(0, 0, 0));
  run(0.5);
  const engine::Transform& tank = player()->transform();
  engine::GameObject* bank = eng().scene().create_object("Bank");
  bank->transform().set_pose(tank.position() + engine::Vec3(tank.forward().x, 0, tank.forward().z).normalized() * 30,
                             engine::Quat::look_rotation(engine::Vec3(tank.forward().x, 0, tank.forward().z)));
  bank->add_component<engine::BoxCollider>()->set_size({20, 20, 2});
  run(1);  // settled, the engine idling
  const auto* audio = eng().system<engine::AudioSystem>();
  const engine::AudioSystem::Voice* engine_voice = nullptr;
  for (const auto& v : audio->voices())
    if (v.clip && v.clip->name() == "sound:engine" && v.source && &v.source->game_object() == object("/Player/NewTank"))
      engine_voice = &v;
  ASSERT_NE(engine_voice, nullptr);
  const double engine_db = level_db(*engine_voice->clip, 0, engine_voice->clip->length(), audio->heard_gain(*engine_voice));
  player()->Shoot();
  ASSERT_TRUE(heard_within(4, "sound:impact"));
  const engine::AudioSystem::Voice* impact = nullptr;
  for (const auto& v : audio->voices())
    if (v.clip && v.clip->name() == "sound:impact") impact = &v;
  ASSERT_NE(impact, nullptr);
  const float away = engine::Vec3::distance(impact->source->transform().position(), player()->transform().position());
  const double impact_db = level_db(*impact->clip, 0, 0.1, audio->heard_gain(*impact));
  EXPECT_NEAR(away, 30, 3) << "the shell met the bank";
  EXPECT_GE(impact_db - engine_db, 12.0) << "the impact " << away << " m ahead: " << impact_db << " dB, the engine "
                                         << engine_db << " dB";
  EXPECT_GE(impact_db, -16.0) << "the impact is heard of itself";
  // And no shell outshouts a tank blowing up at the same distance.
  const auto explosion = engine::AudioClip::synthesized("sound:explosion");
  EXPECT_LE(level_db(*impact->clip, 0, 0.1, 1), level_db(*explosion, 0, 0.1, 1) + 0.5);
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
