// A fresh engine with the animation system, and a behaviour that records the
// animation events it receives and can react to them the way game code does.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/register_anim.h"
#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "support/engine_fixture.h"

namespace anim_test {

class EventLog : public engine::Behaviour {
 public:
  std::vector<std::string> calls;
  float glow = 0;
  engine::Color tint{1, 1, 1, 1};

  void record(const std::string& what) { calls.push_back(what); }
  void TypeCode() { record("TypeCode"); }
  void End() { record("End"); }
  void Mark(std::string label) { record(label); }
  void Take(int n) { record("Take " + std::to_string(n)); }
  void Scale(float f) { record("Scale " + engine::format_float(f)); }
  // Reactions that change the playback from inside an event.
  void PlayOther() {
    record("PlayOther");
    game_object().get_component<engine::Animation>()->play("Other");
  }
  void Restart() {
    record("Restart");
    game_object().get_component<engine::Animation>()->play("Main");
  }
  void DestroySelf() {
    record("DestroySelf");
    engine::destroy(&game_object());
  }

  static void describe(engine::ClassBuilder<EventLog>& c) {
    c.field("glow", &EventLog::glow)
        .field("tint", &EventLog::tint)
        .op("TypeCode", &EventLog::TypeCode)
        .op("End", &EventLog::End)
        .op("Mark", &EventLog::Mark)
        .op("Take", &EventLog::Take)
        .op("Scale", &EventLog::Scale)
        .op("PlayOther", &EventLog::PlayOther)
        .op("Restart", &EventLog::Restart)
        .op("DestroySelf", &EventLog::DestroySelf);
  }
};

inline void register_classes() {
  engine::register_anim_classes();
  auto& r = engine::ClassRegistry::instance();
  if (!r.find("EventLog")) r.add<EventLog>("EventLog");
}

class AnimTest : public testing_support::EngineTest {
 protected:
  AnimTest() {
    register_classes();
    system = eng().add_system(std::make_unique<engine::AnimationSystem>());
  }

  // A clip built in code; the curves and events are added by the caller.
  static std::shared_ptr<engine::AnimationClip> clip(const std::string& name, float length,
                                                     engine::WrapMode wrap = engine::WrapMode::Once) {
    auto c = std::make_shared<engine::AnimationClip>();
    c->set_name(name);
    c->set_length(length);
    c->set_wrap_mode(wrap);
    return c;
  }

  engine::AnimationSystem* system = nullptr;
};

}  // namespace anim_test
