// Small behaviours that record what the engine does to them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"

namespace core_test {

// The static inside an inline function gives all source files one shared list. It lasts for the
// whole run, so entries from earlier tests stay until someone clears it.
inline std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

class Recorder : public engine::Behaviour {
 public:
  // Plain tallies of hook calls. They are not registered in describe, so scene files cannot set
  // them.
  int frames = 0, physics_steps = 0, late_frames = 0, starts = 0, creates = 0, destroys = 0;
  int enables = 0, disables = 0;
  int counter = 0;
  // Non-zero defaults here and for the label let a test tell an unset field from one loaded as
  // zero or empty.
  float speed = 1.5f;
  std::string label = "none";
  engine::Vec3 target;
  engine::Handle<engine::GameObject> buddy;
  std::vector<int> numbers;

  void on_create() override { ++creates; journal().push_back("create " + name()); }
  void on_enable() override { ++enables; }
  void on_disable() override { ++disables; }
  void on_start() override { ++starts; journal().push_back("start " + name()); }
  void on_frame() override { ++frames; }
  void on_physics_step() override { ++physics_steps; }
  void on_late_frame() override { ++late_frames; }
  void on_destroy() override { ++destroys; journal().push_back("destroy " + name()); }

  void Bump() { ++counter; }
  void Add(int n) { counter += n; }
  void SetLabel(std::string text, float s) {
    label = std::move(text);
    speed = s;
  }
  int Twice(int n) const { return 2 * n; }
  // Waits before each increment, so starting it leaves the counter unchanged until the first
  // interval has passed.
  engine::Routine Count(int times, float seconds) {
    for (int i = 0; i < times; ++i) {
      co_await engine::wait_seconds(seconds);
      ++counter;
    }
  }

  // These strings are the names that scene files, invoke and start_routine look up; renaming one
  // breaks the JSON and calls in the tests.
  static void describe(engine::ClassBuilder<Recorder>& c) {
    c.field("counter", &Recorder::counter)
        .field("speed", &Recorder::speed)
        .field("label", &Recorder::label)
        .field("target", &Recorder::target)
        .field("buddy", &Recorder::buddy)
        .field("numbers", &Recorder::numbers)
        .op("Bump", &Recorder::Bump)
        .op("Add", &Recorder::Add)
        .op("SetLabel", &Recorder::SetLabel)
        .op("Twice", &Recorder::Twice)
        .routine("Count", &Recorder::Count);
  }
};

// Has no hooks at all: the frame loop never visits it.
class Passive : public engine::Behaviour {
 public:
  // Refers to a component, yet JSON gives an object path, from which that object's Recorder is
  // taken.
  engine::Handle<Recorder> recorder;
  static void describe(engine::ClassBuilder<Passive>& c) { c.field("recorder", &Passive::recorder); }
};

// The registry outlives each fixture, and fixtures call this every time, so classes already
// present are skipped.
inline void register_test_classes() {
  auto& r = engine::ClassRegistry::instance();
  if (!r.find("Recorder")) r.add<Recorder>("Recorder");
  if (!r.find("Passive")) r.add<Passive>("Passive");
}

}  // namespace core_test
