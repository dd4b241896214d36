// The browser's program: the game on the page's canvas, one frame each time the browser
// paints (its animation frame), the preference store in /profile, which web/pre.js keeps
// in the browser's IndexedDB. The page (and its tests) reach the console through
// ironcog_console.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine_setup.h"
#include "engine/audio/sdl_audio.h"
#include "engine/console/console.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/value.h"
#include "engine/log/log.h"
#include "engine/math/vec.h"
#include "engine/nav/nav_system.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/window_display.h"
#include "engine/ui/rect_transform.h"

namespace {

constexpr const char* kProfileFolder = "/profile";  // mounted by web/pre.js

std::unique_ptr<engine::Engine> g_engine;
std::ostringstream g_console_output;
std::unique_ptr<engine::Console> g_console;
std::string g_console_reply;

void run_one_frame() {
  g_engine->run_frame();
  if (g_engine->quit_requested()) {
    // A page cannot close itself: the game stops, and the page says so.
    emscripten_cancel_main_loop();
    EM_ASM({
      if (Module.ironcogStopped) Module.ironcogStopped();
    });
  }
}

// The page changed size (a turned phone, full screen, a resized browser window): the
// window follows, unless the game chose a lowered full-screen resolution of its own,
// which is then scaled to the page.
EM_BOOL on_page_resized(int, const EmscriptenUiEvent* event, void*) {
  if (!g_engine) return EM_FALSE;
  engine::Screen& screen = engine::Screen::of(*g_engine);
  if (!screen.fullscreen())
    screen.set_resolution(std::max(1, event->windowInnerWidth), std::max(1, event->windowInnerHeight), false);
  return EM_FALSE;
}

// The words a page's script needs beside the game's (docs/console.md): where a widget is
// on the page, to press it as a finger or a mouse would, and the way over the ground to a
// place, to steer there with the keys.
void add_page_commands(engine::Console& console) {
  using Outcome = engine::Console::Outcome;
  console.add_command("page-rect", [](engine::Console& c, const std::vector<std::string>& a) {
    if (a.size() != 1) return Outcome::bad("usage: page-rect PATH");
    engine::GameObject* o = c.resolve(a[0]);
    auto* rect = o ? o->get_component<engine::RectTransform>() : nullptr;
    if (!rect) return Outcome::bad("no widget \"" + a[0] + "\"");
    // The window's pixels are the page's (the canvas has no device-pixel scale); the page
    // counts from the top.
    const engine::Rect r = rect->laid_out_screen_rect();
    const float top = float(engine::Screen::of(c.engine()).height()) - r.y_max();
    c.print(engine::format_float(r.x) + " " + engine::format_float(top) + " " + engine::format_float(r.width) + " " +
            engine::format_float(r.height));
    return Outcome::ok();
  });
  console.add_command("route", [](engine::Console& c, const std::vector<std::string>& a) {
    if (a.size() != 2) return Outcome::bad("usage: route FROM TO (objects or \"(x, y, z)\")");
    engine::Vec3 ends[2];
    for (int i = 0; i < 2; ++i) {
      if (auto point = engine::parse_value(a[i], engine::ValueType::Vec3)) {
        ends[i] = point->get<engine::Vec3>();
      } else if (engine::GameObject* o = c.resolve(a[i])) {
        ends[i] = o->transform().position();
      } else {
        return Outcome::bad("no object or point \"" + a[i] + "\"");
      }
    }
    auto* nav = c.engine().system<engine::NavSystem>();
    std::vector<engine::Vec3> corners;
    if (!nav || nav->find_path(ends[0], ends[1], 4.0f, &corners) == engine::NavPathStatus::Invalid)
      return Outcome::bad("no way over the ground from " + a[0] + " to " + a[1]);
    for (const engine::Vec3& p : corners) c.print(engine::to_string(p));
    return Outcome::ok();
  });
}

}  // namespace

// Runs one console line (docs/console.md) between two frames and returns what it printed;
// a line that fails ends its reply with "error: WHY" (the reason is also in the log). Only
// words that do not wait make sense here: the page's frames go on by themselves.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ironcog_console(const char* line) {
  g_console_reply.clear();
  if (!g_console) return "error: the game has not started";
  g_console_output.str({});
  const engine::Console::Outcome outcome = g_console->execute(line ? line : "", "page");
  g_console_reply = g_console_output.str();
  if (outcome.kind == engine::Console::Outcome::Bad) g_console_reply += "error: " + outcome.message + "\n";
  if (outcome.kind == engine::Console::Outcome::Exit && outcome.code != 0)
    g_console_reply += "error: the line failed (" + std::to_string(outcome.code) + ")\n";
  return g_console_reply.c_str();
}

int main() {
  app::Options options;
  options.profile = kProfileFolder;
  options.windowed = true;
  // The window opens at the page's size; after that it follows the page (portrait or
  // landscape, full screen or not).
  const int width = EM_ASM_INT({ return Math.max(1, window.innerWidth | 0); });
  const int height = EM_ASM_INT({ return Math.max(1, window.innerHeight | 0); });
  options.resolution = std::pair{width, height};
  g_engine = app::make_engine(options, app::Backends{&engine::gl_display(), &engine::sdl_audio()});
  if (auto* render = g_engine->system<engine::RenderSystem>(); !render || !render->ok()) return 2;
  if (!app::load_first_scene(*g_engine, options.scene)) {
    engine::log_error("The first scene could not be loaded");
    return 2;
  }
  g_console = std::make_unique<engine::Console>(*g_engine, g_console_output);
  app::add_game_commands(*g_console);
  add_page_commands(*g_console);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, on_page_resized);
  // 0: on the browser's animation frame; false: main returns and the page's runtime stays.
  emscripten_set_main_loop(run_one_frame, 0, false);
  return 0;
}
