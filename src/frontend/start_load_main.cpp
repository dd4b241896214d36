#include "frontend/start_load_main.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "foundation/prefs/keys.h"
#include "foundation/quality/quality_presets.h"
#include "foundation/transition/fade_and_load.h"

namespace frontend {

namespace {

float main_camera_aspect(engine::Engine& engine) {
  if (const engine::Camera* camera = engine::Camera::main(engine)) return camera->aspect();
  const engine::Screen& screen = engine::Screen::of(engine);
  return float(screen.width()) / float(std::max(1, screen.height()));
}

}  // namespace

void StartLoadMain::on_start() {
  auto& store = engine().prefs();
  foundation::boot_display_setup(engine::Screen::of(engine()), store, main_camera_aspect(engine()));
  if (!LSlider)
    if (engine::GameObject* bar = game_object().find_child("Loading/Progress")) LSlider = bar->get_component<engine::Slider>();
  if (LSlider) LSlider->set_value(0);
  Server = Server || engine().server();
  store.set_int(keys::Server, Server ? 1 : 0);
  scene = Server ? kLobbyScene : kMainMenuScene;
  start_routine(ProgressUpdate());
}

engine::Routine StartLoadMain::ProgressUpdate() {
  co_await foundation::wait_unscaled(engine().clock(), 0.3f);
  auto load = engine().scenes().load_async(scene);
  co_await foundation::wait_unscaled(engine().clock(), 0.1f);
  // Until the engine switches scenes; compared in double precision, so a single-precision
  // 0.9 still counts as below. A load that failed (logged) ends the polling. The boot does
  // not hold the switch for its bar: the game starts as soon as the menu has loaded.
  while (!load->is_done() && double(load->progress()) < 0.9) {
    if (LSlider) LSlider->set_value(load->progress());
    co_await foundation::wait_unscaled(engine().clock(), 0.01f);
  }
}

void StartLoadMain::describe(engine::ClassBuilder<StartLoadMain>& c) {
  c.field("LSlider", &StartLoadMain::LSlider)
      .field("Server", &StartLoadMain::Server)
      .field("scene", &StartLoadMain::scene)
      .routine("ProgressUpdate", &StartLoadMain::ProgressUpdate);
}

}  // namespace frontend
