// The fade-and-load mechanism that every screen controller shares: the screen fades to
// black, the change happens while it is black, and the screen fades back in; scene
// changes also show a loading bar while the next scene loads in the background.
// A controller derives from FadeAndLoad<Base> and writes each action in two phases:
//
//   void Restart() {
//     if (!transition_step("Restart")) return;  // first call: fade out, come back later
//     ...the work...                             // second call, while the screen is black
//     transition_finish();                       // fade back in, then TStatus = "Off"
//   }
//
// The in-level interface runs its delays on real time so that transitions work while
// the game is paused and starts an action 0.01 s after the screen is black; the menus
// fade on game time and start their actions at once.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/scene_manager.h"
#include "engine/core/value.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"

namespace foundation {

struct TransitionStyle {
  bool action_after_delay;  // the action runs 0.01 s after the screen is black (else at once)
  bool real_time_fades;     // fades ignore the time scale
  const char* initial_status;
};

inline constexpr TransitionStyle kLevelTransitions{true, true, "Off"};
inline constexpr TransitionStyle kMenuTransitions{false, false, "On"};

// A background load's progress stays below 0.9 until the switch. The comparison is made
// in double precision, so a single-precision 0.9 still counts as below.
inline bool still_loading(float progress) { return double(progress) < 0.9; }

// Shows a load's progress (0 to 1) on a loading bar, over the slider's own range.
inline void show_progress(engine::Slider* bar, float progress) {
  if (bar) bar->set_value(bar->min_value() + (bar->max_value() - bar->min_value()) * progress);
}

// Waits `seconds` of the clock's unscaled time frame by frame, adding each frame's duration first.
inline engine::Routine wait_unscaled(const engine::Clock& clock, float seconds) {
  float elapsed = 0;
  while (elapsed < seconds) {
    elapsed += float(clock.unscaled_frame_time());
    co_await engine::next_frame();
  }
}

template <class Base = engine::Behaviour>
class FadeAndLoad : public Base {
 public:
  explicit FadeAndLoad(TransitionStyle style) : TStatus(style.initial_status), style_(style) {}

  engine::Handle<engine::Image> Transition;  // the full-screen overlay
  float TSpeed = 0.3f;                       // seconds of one fade
  // "Off", an action's name (fading out for it), or the name + "D" (being carried out).
  std::string TStatus;
  engine::Handle<engine::Slider> LoadingSlider;

  // The midpoint of a transition: the screen is black, the action's second phase runs.
  void TActivate() {
    const std::string action = TStatus;
    TStatus = action + "D";
    if (style_.action_after_delay) InvokeRT(action, 0.01f);
    else this->call(action);
  }
  void TCancel() { TStatus = "Off"; }
  // Calls `functionName` by name on this controller after `delay` seconds of real time.
  void InvokeRT(std::string functionName, float delay) {
    this->start_routine(InvokeRealTimeHelper(std::move(functionName), delay));
  }
  engine::Routine InvokeRealTimeHelper(std::string functionName, float delay) {
    co_await wait_unscaled(this->engine().clock(), delay);
    this->call(functionName);
  }
  engine::Routine WaitForRealTime(float delay) {
    const double end = this->engine().clock().real_time_since_startup() + delay;
    while (this->engine().clock().real_time_since_startup() < end) co_await engine::next_frame();
  }

  template <class T>
  static void describe_transition(engine::ClassBuilder<T>& c) {
    c.field("Transition", &FadeAndLoad::Transition)
        .field("TSpeed", &FadeAndLoad::TSpeed)
        .field("TStatus", &FadeAndLoad::TStatus)
        .field("LoadingSlider", &FadeAndLoad::LoadingSlider)
        .op("TActivate", &FadeAndLoad::TActivate)
        .op("TCancel", &FadeAndLoad::TCancel)
        .op("InvokeRT", &FadeAndLoad::InvokeRT)
        .routine("InvokeRealTimeHelper", &FadeAndLoad::InvokeRealTimeHelper);
  }

 protected:
  // The first call of an action fades out and returns false; the call in the action's
  // "D" phase returns true; a call during another transition returns false and does
  // nothing. `fade_factor` stretches the fade-out (the begin-game fade is twice as long).
  bool transition_step(std::string_view action, float fade_factor = 1.0f) {
    if (TStatus == "Off") {
      fade_to_black(TSpeed * fade_factor);
      TStatus = std::string(action);
      InvokeRT("TActivate", TSpeed * fade_factor);
      return false;
    }
    return TStatus.size() == action.size() + 1 && TStatus.compare(0, action.size(), action) == 0 &&
           TStatus.back() == 'D';
  }
  // Fades back in; unless the scene is being left for good, TStatus returns to "Off".
  void transition_finish(bool back_to_off = true) {
    fade_to_clear(TSpeed);
    if (back_to_off) InvokeRT("TCancel", TSpeed);
  }
  void fade_to_black(float duration) {
    if (Transition) Transition->cross_fade_color(engine::Color::black(), duration, style_.real_time_fades, true);
  }
  void fade_to_clear(float duration) {
    if (Transition) Transition->cross_fade_color(engine::Color::clear(), duration, style_.real_time_fades, true);
  }
  // The overlay black at once, then clear almost at once: the first screen shows quickly.
  void opening_fade() {
    if (!Transition) return;
    Transition->set_color(engine::Color::black());
    Transition->set_tint(engine::Color::white());
    Transition->cross_fade_color(engine::Color(1, 1, 1, 0), 0.01f, true, true);
  }

  // Background loads behind the loading bar. The engine switches to the new scene as soon as
  // it has loaded, whatever the bar shows: a quick load leaves the bar where it was.
  // Real-time form: wait TSpeed, load, wait 0.1 s, then poll every 0.01 s.
  engine::Routine progress_on_real_time(engine::Value scene, bool is_index) {
    co_await wait_unscaled(this->engine().clock(), TSpeed);
    auto& scenes = this->engine().scenes();
    std::shared_ptr<engine::LoadOperation> load;
    if (is_index) {
      if (auto index = scene.as_int()) load = scenes.load_async(*index);
    } else if (auto name = scene.as_string()) {
      load = scenes.load_async(*name);
    }
    if (!load) {
      engine::log_error("Loading: no scene named by " + scene.to_display());
      co_return;
    }
    co_await wait_unscaled(this->engine().clock(), 0.1f);
    co_await show_loading(std::move(load), [&clock = this->engine().clock()] { return wait_unscaled(clock, 0.01f); });
  }
  // Game-time form: wait 0.7 s, load by build index, then poll every 0.01 s of game time.
  // The load is given back for its outcome (a scene that could not be loaded, logged).
  engine::Routine progress_on_game_time(int build_index, std::shared_ptr<engine::LoadOperation>* out = nullptr) {
    co_await engine::wait_seconds(0.7);
    auto load = this->engine().scenes().load_async(build_index);
    if (out) *out = load;
    co_await show_loading(std::move(load), [] { return engine::wait_seconds(0.01); });
  }
  // While the load's progress is below 0.9 (until the switch, or a failed load): wait, then
  // show the progress.
  template <class Wait>
  engine::Routine show_loading(std::shared_ptr<engine::LoadOperation> load, Wait wait) {
    while (!load->is_done() && still_loading(load->progress())) {
      co_await wait();
      show_progress(LoadingSlider.get(), load->progress());
    }
  }

 private:
  TransitionStyle style_;
};

}  // namespace foundation
