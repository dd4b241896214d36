#include "app/engine_setup.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#ifndef __EMSCRIPTEN__
#include "app/server_ops.h"
#endif
#include "engine/anim/animation_system.h"
#include "engine/anim/register_anim.h"
#include "engine/audio/audio_system.h"
#include "engine/console/console.h"
#include "engine/editor/editor_commands.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "engine/net/net_console.h"
#include "engine/net/register_net.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_system.h"
#include "enemy/register_enemy.h"
#include "frontend/register_frontend.h"
#include "hud/register_hud.h"
#include "level/autodrive.h"
#include "level/game_control.h"
#include "level/player.h"
#include "lobby/register_lobby.h"
#include "online/register_online.h"
#include "lobby/online_trust.h"
#include "lobby/server_settings.h"
#include "match/register_match.h"
#include "tools/register_tools.h"

namespace app {

const char* version() { return "0.1.0"; }

void register_all_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::register_physics_classes();
  engine::register_nav_classes();
  engine::register_render_classes();
  engine::register_audio_classes();
  engine::register_ui_classes();
  engine::register_anim_classes();
  engine::net::register_net_classes();
  game::register_hud_classes();
  game::register_enemy_classes();
  frontend::register_frontend_classes();
  lobby::register_lobby_classes();
  online::register_online_classes();
  game::register_match_classes();
  game::register_tools_classes();
}

std::unique_ptr<engine::Engine> make_engine(const Options& options, const Backends& backends) {
  register_all_classes();
  engine::EngineOptions eo;
  eo.headless = options.headless;
  eo.profile_dir = options.profile.empty() ? default_profile_dir() : options.profile;
  eo.clock_mode = (!options.exec.empty() && !options.real_time) ? engine::Clock::Mode::Virtual : engine::Clock::Mode::Real;
  eo.seed = options.seed;
  // The boot scene reads it to choose the lobby over the main menu.
  eo.server = options.server;
  auto eng = std::make_unique<engine::Engine>(eo);
  lobby::set_server_settings(*eng, options.server_settings);
  lobby::set_online_trust(*eng, options.online_trust);
  // The screen's settings are the engine's: asked for once it is made (and current).
  if (options.resolution)
    engine::Screen::of(*eng).set_resolution(options.resolution->first, options.resolution->second, options.fullscreen);
  eng->add_system(std::make_unique<engine::Input>());
  eng->add_system(std::make_unique<engine::PhysicsSystem>());
  eng->add_system(std::make_unique<engine::NavSystem>());
  // A dedicated server keeps the interface's state and events but builds no triangles.
  eng->add_system(std::make_unique<engine::UiSystem>(!eo.headless, backends.draws));
  eng->add_system(std::make_unique<engine::AnimationSystem>());
  engine::RenderOptions ro;
  ro.window_required = options.windowed || options.fullscreen || options.resolution.has_value();
  ro.display = backends.display;
  ro.geometry = backends.draws;
  auto* render = eng->add_system(std::make_unique<engine::RenderSystem>(*eng, ro));
  // The loop (and a script's waits in real time) keep the screen's frame rate.
  eng->set_frame_rate([render] { return render->frame_rate(); });
  engine::AudioOptions ao;
  ao.backend = backends.audio;
  eng->add_system(std::make_unique<engine::AudioSystem>(*eng, ao));
  return eng;
}

bool load_first_scene(engine::Engine& eng, const std::string& scene) {
  auto& scenes = eng.scenes();
  if (!scenes.load_build_list(eng.assets().resolve("build_list.json"))) return false;
  if (scene.empty()) return scenes.load_now(0);
  const bool numeric = !scene.empty() && scene.find_first_not_of("0123456789") == std::string::npos;
  if (numeric) {
    if (scene.size() > 9) {
      engine::log_error("Scene with build index " + scene + " is not in the build list");
      return false;
    }
    return scenes.load_now(std::stoi(scene));
  }
  return scenes.load_now(scene);
}

// The console words that need the window or the interface.
void add_interface_commands(engine::Console& console) {
  console.add_command("click", [](engine::Console& c, const std::vector<std::string>& a) {
    if (a.size() != 1) return engine::Console::Outcome::bad("usage: click PATH");
    engine::GameObject* o = c.resolve(a[0]);
    if (!o) return engine::Console::Outcome::bad("no object \"" + a[0] + "\"");
    if (!engine::click_widget(*o)) return engine::Console::Outcome::bad("nothing to click at \"" + a[0] + "\"");
    return engine::Console::Outcome::ok();
  });
  console.add_command("screenshot", [](engine::Console& c, const std::vector<std::string>& a) {
    if (a.size() != 1) return engine::Console::Outcome::bad("usage: screenshot FILE.png");
    // Headless there is no picture: the error line is logged and the script goes on.
    engine::save_screenshot(c.engine(), a[0]);
    return engine::Console::Outcome::ok();
  });
}

// "drive TARGET [WITHIN [SECONDS]]": the player's tank drives to an object (a path) or a
// point "(x, y, z)" through the input axes, as a player would; the script fails when it
// does not get within WITHIN metres (1.5) in SECONDS of game time (60), or is destroyed
// on the way. The level taking the tank over (the end pad) ends the drive as well.
void add_play_commands(engine::Console& console) {
  console.add_command("drive", [](engine::Console& c, const std::vector<std::string>& a) {
    using Outcome = engine::Console::Outcome;
    if (a.empty() || a.size() > 3) return Outcome::bad("usage: drive OBJECT|(x, y, z) [WITHIN] [SECONDS]");
    engine::Vec3 goal;
    if (auto point = engine::parse_value(a[0], engine::ValueType::Vec3)) {
      goal = point->get<engine::Vec3>();
      constexpr float kFarthest = 1e6f;  // metres: far beyond any level, still a distance a float holds
      if (!(std::abs(goal.x) <= kFarthest && std::abs(goal.y) <= kFarthest && std::abs(goal.z) <= kFarthest))
        return Outcome::bad("\"" + a[0] + "\" is not a point in the level");
    } else if (engine::GameObject* o = c.resolve(a[0])) {
      goal = o->transform().position();
    } else {
      return Outcome::bad("no object or point \"" + a[0] + "\"");
    }
    float within = 1.5f;
    double seconds = 60;
    if (a.size() > 1) {
      auto v = engine::parse_value(a[1], engine::ValueType::Float);
      if (!v || !(v->get<float>() > 0)) return Outcome::bad("\"" + a[1] + "\" is not a distance");
      within = v->get<float>();
    }
    if (a.size() > 2) {
      auto v = engine::parse_value(a[2], engine::ValueType::Double);
      if (!v || !(v->get<double>() > 0) || v->get<double>() > 3600) return Outcome::bad("\"" + a[2] + "\" is not a number of seconds");
      seconds = v->get<double>();
    }
    if (auto bad = c.beyond_frame_limit(seconds)) return *bad;
    engine::GameObject* tank = c.resolve("Player");
    // In a match the campaign's tank is out of play: the local player's own tank drives.
    if (!tank || !tank->active_in_hierarchy())
      if (game::GameControl* gc = game::find_game_control(c.engine()); gc && gc->M && gc->playerScript)
        tank = &gc->playerScript->game_object();
    if (!tank) return Outcome::bad("no tank \"Player\" to drive");
    const game::DriveOutcome d = game::drive_tank_to(c.engine(), *tank, goal, within, seconds);
    if (d.not_in_play) return Outcome::bad("the tank \"Player\" is not in play");
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", d.seconds);
    char left[32];
    std::snprintf(left, sizeof left, "%.1f", d.distance_left);
    if (d.arrived || d.taken_over) {
      c.print("drive: " + std::string(d.arrived ? "at " : "taken over by the level " + std::string(left) + " m from ") +
              a[0] + " after " + took + " s");
      return Outcome::ok();
    }
    c.print("drive failed: " + std::string(d.destroyed ? "destroyed " : "") + left + " m short of " + a[0] + " after " +
            took + " s");
    return Outcome::exit(1);
  });
}

void add_game_commands(engine::Console& console) {
  add_interface_commands(console);
  engine::net::add_network_commands(console);
  add_play_commands(console);
  engine::add_pointer_commands(console);
}

int run_script(engine::Engine& eng, const std::string& file) {
  engine::Console console(eng, std::cout);
  add_game_commands(console);
  if (file == "-") return console.run_script(std::cin, "-");
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    engine::log_error("Cannot read script " + file + ": it is a folder");
    return 2;
  }
  std::ifstream in(file);
  if (!in) {
    engine::log_error("Cannot read script " + file);
    return 2;
  }
  return console.run_script(in, file);
}

// A page runs its frames on the browser's animation frame instead (web_main.cpp), and is no
// dedicated server.
#ifndef __EMSCRIPTEN__
namespace {

int run_interactive(engine::Engine& eng, ServerOps* server) {
  engine::Engine::PacedRun run;
  if (server) {
    run.after_frame = [server](double frame_seconds) { server->after_frame(frame_seconds); };
    // With nobody to serve no frame runs until something comes or is due.
    run.may_rest = [server] { return server->may_rest(); };
    run.wait = [server](double seconds) { server->wait(seconds); };
  }
  return eng.run_paced(0, run);
}

}  // namespace

int run_program(engine::Engine& eng, const Options& options, const std::vector<std::string>& command_line) {
  if (!load_first_scene(eng, options.scene)) {
    engine::log_error("The first scene could not be loaded");
    return 2;
  }
  if (!options.exec.empty()) return run_script(eng, options.exec);
  std::unique_ptr<ServerOps> server;
  if (options.server) {
    server = std::make_unique<ServerOps>(eng, options, command_line);
    if (!server->started()) return 2;
  }
  return run_interactive(eng, server.get());
}
#endif

}  // namespace app
