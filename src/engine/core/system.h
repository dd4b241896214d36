// An engine service that takes part in the frame (physics, navigation, input, UI,
// animation, rendering, sound). The engine calls each system at its phases in the
// order the systems were added; see docs/architecture.md for the frame order. A system
// belongs to the engine it was added to and reaches it through engine().
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

class Engine;
class Scene;

class System {
 public:
  virtual ~System() = default;
  virtual const char* name() const = 0;

  // The engine it was added to (Engine::add_system); a system not yet added has none.
  Engine& engine() const {
    if (!engine_) throw std::logic_error(std::string(name()) + " system: not added to an engine");
    return *engine_;
  }
  bool has_engine() const { return engine_ != nullptr; }
  // Right after it joins engine(): take in what the engine already holds (its assets, the
  // components of its scene that came to life before the system did).
  virtual void added() {}

  virtual void scene_built(Scene&) {}      // its objects exist (numbered), none has run yet
  virtual void scene_loaded(Scene&) {}     // after the scene's objects exist and are enabled
  virtual void scene_unloading(Scene&) {}  // before its objects are destroyed
  virtual void begin_frame() {}            // window events and input
  virtual void physics_step(double /*dt*/) {}  // simulate one step and report contacts
  virtual void before_frame_hooks() {}     // pointer and keyboard events for widgets
  virtual void animate(double /*dt*/) {}   // after routines, before after-frame hooks
  virtual void before_render() {}          // widget layout
  virtual void render() {}                 // draw (null devices: nothing)
  virtual void end_frame() {}              // sound

 private:
  friend class Engine;
  Engine* engine_ = nullptr;
};

}  // namespace engine
