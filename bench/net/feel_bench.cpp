// How network play feels: a player hosting ("Hal") and two players joined ("Ann", "Bob"), each a
// whole game engine of its own in this process on the virtual clock at 60 frames a second, the
// joined players' whole paths on the lossy shim (a round trip of 0, 100, 150 or 250 ms, up to
// 20 ms of jitter, 5 % loss, one seed), so every run repeats exactly.
//
// Driving: Hal's and Ann's tanks drive fixed circles for 20 s (Hal's far off, Ann's around Bob).
// For each tank as its owner draws it and as the others draw it, over the frames in which the
// tank moves: the share of frames in which it is drawn where it was drawn the frame before, the
// largest step between two frames against the median step, and how far it is drawn from where
// its owner had it, against the owner's path delayed by the delay that fits best (reported too).
// Shooting: then Bob, standing at the middle of Ann's circle, fires at her, leading her by where
// his screen shows her; one shell at a time (her health is put back after each hit, so that
// she never dies). For each shot: the frames from the one in which his tank fires to the first
// in which his screen draws his shell moving; whether his screen shows the shell meeting Ann's
// tank; whether the server counts a hit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/net/lossy_transport.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/physics/collider.h"
#include "engine/prefs/preference_store.h"
#include "level/game_control.h"
#include "level/player.h"
#include "match/player_multiplayer.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT(
    "Network feel",
    "A player hosting and two joined players, whole game engines in one process on the virtual clock, "
    "the joined players' paths on the lossy transport (round trip 0, 100, 150 or 250 ms, up to 20 ms of "
    "jitter, 5 % loss, one seed: every run repeats). Driving (20 s of two tanks on fixed circles), for a "
    "tank as its owner draws it (own_) and as the host (host_sees_) or a joined player (client_sees_) draws "
    "another's: still_pct, the share of frames in which a moving tank is drawn where it was the frame "
    "before; step_ratio, its largest step between frames over the median step; error_cm, how far it is "
    "drawn from its owner's path delayed by the delay that fits best (delay_ms). Shooting (a joined player "
    "standing at the middle of another's circle and leading her, one shell at a time): shell_frames, the "
    "frames from "
    "the one in which the tank fires to the first that draws its shell moving (mean and most); "
    "screen_hits, the shots the shooter's screen shows meeting the target; counted_pct, the share of "
    "those the server counts; phantom, hits the server counts that the screen showed missing. Goals at "
    "100 ms with 5 % loss: at most 1 % still frames, no step over 3 times the median, the shell moving "
    "in the frame of the click; at 150 ms at least 95 % of the hits on screen counted.");

namespace {

using engine::Vec3;

constexpr double kFrame = 1.0 / 60;
constexpr const char* kMap = "FeelArena";
constexpr double kDriveSeconds = 20;
constexpr int kShots = 30;
// Degrees a physics step: at a tank's 10 m/s, circles of about 19 m radius (Bob stands at the
// middle of Ann's).
constexpr float kCircleTurn = 0.6f;

// A flat square with four spawn points, the arena of the match tests.
constexpr const char* kArenaScene = R"({"objects": [
  {"name": "Settings", "components": [{"type": "PhysicsSettings", "ignored_layer_pairs": [[15, 15]]}]},
  {"name": "Ground", "tag": "Terrain", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [300, 1, 300]}]},
  {"name": "_Game Setup", "components": [{"type": "GameControl", "CN": "/Canvas/CN", "BulletClone": "templates/shell.json",
    "MBulletClone": "templates/network_shell.json", "Canvas": "/Canvas",
    "TheCamera": {"ref": "/PlayerCamera", "component": "Camera"}, "UI": "/Canvas", "level_name": "Arena"}]},
  {"name": "Canvas", "template": "templates/level_canvas.json"},
  {"name": "PlayerCamera", "template": "templates/player_camera.json"},
  {"name": "Spawns", "children": [
    {"name": "A", "position": [-70, 0.4, -70], "components": [{"type": "SpawnPoint"}]},
    {"name": "B", "position": [0, 0.4, 0], "components": [{"type": "SpawnPoint"}]},
    {"name": "C", "position": [19, 0.4, 0], "rotation": [0, 270, 0], "components": [{"type": "SpawnPoint"}]},
    {"name": "D", "position": [70, 0.4, 70], "rotation": [0, 180, 0], "components": [{"type": "SpawnPoint"}]}]}
]})";

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Where an object was drawn (or, for an owner's path, simulated) at each frame's time.
struct Track {
  std::string object;  // the object's name on that peer
  std::vector<std::pair<double, Vec3>> at;

  std::optional<Vec3> position(double t) const {
    if (at.empty() || t < at.front().first || t > at.back().first) return std::nullopt;
    const auto it = std::lower_bound(at.begin(), at.end(), t, [](const auto& s, double x) { return s.first < x; });
    if (it == at.begin()) return it->second;
    const auto& [t1, p1] = *it;
    const auto& [t0, p0] = *(it - 1);
    const float f = t1 > t0 ? float((t - t0) / (t1 - t0)) : 0.0f;
    return p0 + (p1 - p0) * f;
  }
  double speed(double t) const {
    const auto a = position(t - 0.05), b = position(t + 0.05);
    return a && b ? double((*b - *a).length()) / 0.1 : 0;
  }
};

// Reads the drawn poses: after every frame hook and before the frame ends (when the simulated
// poses go back on the transforms).
// The engines' clocks began at different moments: the match's own frame count is their time.
double g_match_time = 0;

class FeelProbe final : public engine::Behaviour {
 public:
  std::vector<Track*> tracks;
  std::function<void()> each_frame;  // the shooter's aim and its look at the shells
  void on_late_frame() override {
    const double now = g_match_time;
    for (Track* t : tracks) {
      engine::GameObject* o = game_object().scene()->find(t->object);
      if (o && !o->is_destroying()) t->at.emplace_back(now, o->transform().position());
    }
    if (each_frame) each_frame();
  }
};

class Peer {
 public:
  Peer(const std::string& name, engine::net::MemoryNetwork& network, const std::filesystem::path& arena,
       std::optional<engine::net::LossRule> loss)
      : name_(name) {
    dir_ = std::filesystem::temp_directory_path() / ("ironcog-feel-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    app::Options o;
    o.headless = true;
    o.profile = dir_.string();
    o.exec = "bench";  // the virtual clock
    o.seed = 7;
    eng = app::make_engine(o);
    engine::Engine::Scope scope(*eng);
    auto& scenes = eng->scenes();
    scenes.load_build_list(eng->assets().resolve("build_list.json"));
    auto list = scenes.build_list();
    list.push_back({kMap, arena.string()});
    scenes.set_build_list(list);
    auto& store = eng->prefs();
    store.set_int("Version", 1);
    store.set_string("Username", name);
    store.set_int("MatchLength", 31);  // no clock: the match goes on
    store.set_int("MaxBots", 0);
    engine::GameObject* object = eng->scene().create_object("NetworkManager");
    manager = object->add_component<engine::net::NetworkManager>();
    manager->network_address = "127.0.0.1";
    manager->network_port = 0;
    manager->online_scene = kMap;
    manager->player_template = eng->assets().load_template("templates/network_player_tank.json");
    manager->spawnable_templates = {manager->player_template, eng->assets().load_template("templates/bot_tank.json"),
                                    eng->assets().load_template("templates/network_shell.json")};
    manager->set_transport_factory([&network, loss, e = eng.get()]() -> std::unique_ptr<engine::net::Transport> {
      std::unique_ptr<engine::net::Transport> t = network.make_transport();
      if (!loss) return t;
      return std::make_unique<engine::net::LossyTransport>(std::move(t), *loss, [e] { return e->clock().unscaled_time(); });
    });
  }
  ~Peer() {
    eng.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  engine::GameObject* tank(const std::string& who) const { return eng->scene().find("Player " + who); }
  game::Player* own_player() const {
    engine::GameObject* t = tank(name_);
    return t ? t->get_component<game::Player>() : nullptr;
  }
  bool sees_everyone(const std::vector<std::string>& names) const {
    for (const auto& n : names)
      if (!tank(n)) return false;
    return eng->scene().name() == kMap;
  }
  FeelProbe* probe() {
    if (!probe_) probe_ = eng->scene().create_object("FeelProbe")->add_component<FeelProbe>();
    return probe_;
  }
  void steer(float vertical, float horizontal, float shoot = 0) {
    auto* input = eng->system<engine::Input>();
    input->set_axis_override("Vertical", vertical);
    input->set_axis_override("Horizontal", horizontal);
    input->set_axis_override("shoot", shoot);
  }

  std::unique_ptr<engine::Engine> eng;
  engine::net::NetworkManager* manager = nullptr;

 private:
  std::string name_;
  std::filesystem::path dir_;
  FeelProbe* probe_ = nullptr;
};

// One tank as one peer draws it, judged against its owner's path.
struct Seen {
  std::string label;
  Track drawn;
  const Track* owner = nullptr;
  bool own = false;  // the owner's own screen: judged against its path at once
};

struct Judgement {
  double still_pct = 0, step_ratio = 0, step_most_cm = 0, step_median_cm = 0, error_cm = 0, delay_ms = 0;
};

Judgement judge(const Seen& s) {
  Judgement j;
  // First the delay that fits best, in steps of 5 ms up to a second: the frames are then judged
  // by whether the tank moved at the moment they show.
  double best = 1e9, best_delay = 0;
  for (int ms = 0; ms <= (s.own ? 40 : 1000); ms += 5) {
    std::vector<double> errors;
    for (const auto& [t, p] : s.drawn.at) {
      if (s.owner->speed(t - ms / 1000.0) < 1.0) continue;
      if (auto o = s.owner->position(t - ms / 1000.0)) errors.push_back(double((p - *o).length()));
    }
    if (errors.size() < s.drawn.at.size() / 2) continue;
    if (const double e = mean(errors); e < best) {
      best = e;
      best_delay = ms;
    }
  }
  j.error_cm = best * 100;
  j.delay_ms = best_delay;
  std::vector<double> steps;
  int still = 0;
  for (std::size_t i = 1; i < s.drawn.at.size(); ++i) {
    const auto& [t, p] = s.drawn.at[i];
    if (s.owner->speed(t - best_delay / 1000.0) < 1.0) continue;  // only frames showing it move
    const double step = double((p - s.drawn.at[i - 1].second).length());
    steps.push_back(step);
    still += step < 0.001;
  }
  if (steps.empty()) return j;
  j.still_pct = 100.0 * still / double(steps.size());
  const double m = median(steps), most = *std::max_element(steps.begin(), steps.end());
  j.step_most_cm = most * 100;
  j.step_median_cm = m * 100;
  j.step_ratio = most / std::max(m, 0.001);  // a median of nothing (a still tank) counts as a millimetre
  return j;
}

// Whether `point` lies in a tank's trigger volume (as its template has it), grown by a shell's
// half width.
bool inside_tank(const engine::GameObject& tank, Vec3 point) {
  const Vec3 local = tank.transform().inverse_transform_point(point);
  constexpr float kGrow = 0.15f;
  return std::fabs(local.x) <= 1.1f + kGrow && std::fabs(local.y - 0.7f) <= 0.75f + kGrow &&
         std::fabs(local.z) <= 1.5f + kGrow;
}

// The shooter: stands, turns to lead the target by where its screen draws it, fires when the
// last shell is done with, and keeps the score of each shot.
struct Shooter {
  Peer* self = nullptr;
  Peer* server = nullptr;
  std::string name, target;
  Track target_seen;  // the target as the shooter's screen draws it
  int fired = 0;
  std::vector<double> shell_frames;
  int screen_hits = 0, counted = 0, phantom = 0, server_hits = 0;

  // The shot in flight.
  bool in_flight = false;
  int frames_since = 0;
  bool moving_seen = false;
  bool screen_hit = false;
  Vec3 start, last_shell;
  bool have_last_shell = false;
  int hits_before = 0;
  int cooldown_before = 0;
  int trigger_frames = 0, rest_frames = 0;

  game::PlayerMultiplayer* tally() const {
    engine::GameObject* t = server->tank(name);
    return t ? t->get_component<game::PlayerMultiplayer>() : nullptr;
  }
  engine::GameObject* shell() const {
    for (engine::GameObject* s : self->eng->scene().find_all_with_tag("bullet"))
      if (s->name() == "Bullet " + name && !s->is_destroying()) return s;
    return nullptr;
  }

  void aim(engine::GameObject& tank) {
    if (target_seen.at.size() < 8) return;
    const auto& [t1, p1] = target_seen.at.back();
    const auto& [t0, p0] = target_seen.at[target_seen.at.size() - 7];
    const Vec3 velocity = (p1 - p0) * float(1.0 / std::max(1e-6, t1 - t0));
    const Vec3 from = tank.transform().position();
    constexpr float kShellSpeed = 48;  // a push of 1800 on 0.75 kg for one step
    float flight = (p1 - from).length() / kShellSpeed;
    for (int i = 0; i < 5; ++i) flight = (p1 + velocity * flight - from).length() / kShellSpeed;
    const Vec3 aim = p1 + velocity * (flight + 0.02f) - from;
    const float yaw = std::atan2(aim.x, aim.z) * 57.29578f;
    tank.transform().set_rotation(engine::Quat::euler({0, yaw, 0}));
  }

  void frame() {
    engine::GameObject* tank = self->tank(name);
    game::Player* player = self->own_player();
    if (!tank || !player) return;
    aim(*tank);
    const int hits_now = tally() ? tally()->LocalHits : 0;
    if (!in_flight) {
      if (fired >= kShots) return self->steer(0, 0, 0);
      // Pull the trigger for a few frames (a physics step reads it), then let go.
      if (rest_frames++ < 50) return self->steer(0, 0, 0);
      self->steer(0, 0, 1);
      if (player->ShootCooldown > cooldown_before) {  // it fired this frame
        in_flight = true;
        ++fired;
        frames_since = 0;
        moving_seen = screen_hit = have_last_shell = false;
        hits_before = hits_now;
        const engine::Transform& b = player->barrel->transform();
        start = b.position() + b.transform_direction(Vec3(-3, 0, 0));
        self->steer(0, 0, 0);
      }
      cooldown_before = player->ShootCooldown;
      if (++trigger_frames > 30) {  // never fired: try again
        trigger_frames = 0;
        rest_frames = 0;
      }
      return;
    }
    cooldown_before = player->ShootCooldown;
    engine::GameObject* s = shell();
    if (s) {
      const Vec3 p = s->transform().position();
      if (!moving_seen && (p - start).length() >= 0.05f) {
        moving_seen = true;
        shell_frames.push_back(frames_since);
      }
      if (!screen_hit && moving_seen) {
        if (engine::GameObject* t = self->tank(target)) {
          const Vec3 from = have_last_shell ? last_shell : p;
          for (int k = 0; k <= 8 && !screen_hit; ++k) screen_hit = inside_tank(*t, from + (p - from) * (k / 8.0f));
        }
      }
      last_shell = p;
      have_last_shell = true;
    }
    ++frames_since;
    // Done with the shot once its shell is gone everywhere and the server had its say.
    const bool gone = !s && frames_since > 20;
    if ((gone && frames_since > 90) || frames_since > 150) {
      const bool counted_hit = hits_now > hits_before;
      screen_hits += screen_hit;
      counted += screen_hit && counted_hit;
      phantom += !screen_hit && counted_hit;
      server_hits += counted_hit;
      if (!moving_seen) shell_frames.push_back(frames_since);
      in_flight = false;
      rest_frames = 0;
      trigger_frames = 0;
    }
  }
};

struct Match {
  engine::LogCapture quiet;
  std::filesystem::path arena = std::filesystem::temp_directory_path() / ("ironcog-feel-arena-" + std::to_string(::getpid()) + ".json");
  engine::net::MemoryNetwork network;
  std::unique_ptr<Peer> hal, ann, bob;

  explicit Match(double round_trip) {
    g_match_time = 0;
    if (!engine::ClassRegistry::instance().find("FeelProbe")) engine::ClassRegistry::instance().add<FeelProbe>("FeelProbe");
    std::ofstream(arena) << kArenaScene;
    engine::net::LossRule rule;
    rule.loss = 0.05;
    rule.jitter_seconds = 0.02;
    rule.delay_seconds = round_trip / 2;
    hal = std::make_unique<Peer>("Hal", network, arena, std::nullopt);
    {
      engine::Engine::Scope scope(*hal->eng);
      hal->manager->start_host();
    }
    frames(120, {hal.get()});
    rule.seed = 101;
    ann = std::make_unique<Peer>("Ann", network, arena, rule);
    rule.seed = 202;
    bob = std::make_unique<Peer>("Bob", network, arena, rule);
    for (Peer* p : {ann.get(), bob.get()}) {
      p->manager->network_port = hal->manager->network_port;
      engine::Engine::Scope scope(*p->eng);
      p->manager->start_client();
    }
    const std::vector<std::string> everyone{"Hal", "Ann", "Bob"};
    for (int i = 0; i < 1200 && !(hal->sees_everyone(everyone) && ann->sees_everyone(everyone) && bob->sees_everyone(everyone)); ++i)
      frames(1);
    frames(60);
  }
  ~Match() {
    bob.reset();
    ann.reset();
    hal.reset();
    std::filesystem::remove(arena);
  }
  bool ready() const {
    const std::vector<std::string> everyone{"Hal", "Ann", "Bob"};
    return hal->sees_everyone(everyone) && ann->sees_everyone(everyone) && bob->sees_everyone(everyone);
  }
  void frames(int n, std::vector<Peer*> only = {}) {
    if (only.empty()) only = {hal.get(), ann.get(), bob.get()};
    for (int i = 0; i < n; ++i) {
      g_match_time += kFrame;
      for (Peer* p : only)
        if (p) p->eng->run_frame();
    }
  }
};

// The owner's simulated path (the transforms hold it between frames).
void record_owner(Peer& owner, const std::string& who, Track& path) {
  if (engine::GameObject* t = owner.tank(who)) path.at.emplace_back(g_match_time, t->transform().position());
}

void BM_NetworkFeel(benchmark::State& state) {
  const double round_trip = double(state.range(0)) / 1000.0;
  for (auto _ : state) {
    Match m(round_trip);
    if (!m.ready()) {
      state.SkipWithError("the three players never saw each other");
      return;
    }
    // ---- driving ----
    Track hal_path{"Player Hal", {}}, ann_path{"Player Ann", {}};
    std::vector<std::unique_ptr<Seen>> seen;
    auto watch = [&](const std::string& label, Peer& viewer, const std::string& who, const Track& owner, bool own) {
      seen.push_back(std::make_unique<Seen>(Seen{label, Track{"Player " + who, {}}, &owner, own}));
      viewer.probe()->tracks.push_back(&seen.back()->drawn);
    };
    watch("own_host", *m.hal, "Hal", hal_path, true);
    watch("own_client", *m.ann, "Ann", ann_path, true);
    watch("host_sees_client", *m.hal, "Ann", ann_path, false);
    watch("client_sees_client", *m.bob, "Ann", ann_path, false);
    watch("client_sees_host", *m.bob, "Hal", hal_path, false);
    m.hal->own_player()->rotatespeed = kCircleTurn;
    m.ann->own_player()->rotatespeed = kCircleTurn;
    m.hal->steer(1, 1);
    m.ann->steer(1, 1);
    auto frame = [&] {
      m.frames(1);
      record_owner(*m.hal, "Hal", hal_path);
      record_owner(*m.ann, "Ann", ann_path);
    };
    for (int i = 0; i < int(kDriveSeconds * 60); ++i) frame();
    for (Peer* p : {m.hal.get(), m.ann.get(), m.bob.get()}) p->probe()->tracks.clear();
    for (const auto& s : seen) {
      const Judgement j = judge(*s);
      state.counters[s->label + "_still_pct"] = j.still_pct;
      state.counters[s->label + "_step_ratio"] = j.step_ratio;
      state.counters[s->label + "_step_most_cm"] = j.step_most_cm;
      state.counters[s->label + "_error_cm"] = j.error_cm;
      if (!s->own) state.counters[s->label + "_delay_ms"] = j.delay_ms;
    }

    // ---- shooting: Bob at the middle of Ann's circle ----
    Shooter shooter;
    shooter.self = m.bob.get();
    shooter.server = m.hal.get();
    shooter.name = "Bob";
    shooter.target = "Ann";
    shooter.target_seen.object = "Player Ann";
    m.bob->probe()->tracks.push_back(&shooter.target_seen);
    m.bob->probe()->each_frame = [&] { shooter.frame(); };
    auto* target = m.hal->tank("Ann") ? m.hal->tank("Ann")->get_component<game::PlayerMultiplayer>() : nullptr;
    for (int i = 0; i < 60 * 90 && shooter.fired < kShots; ++i) {
      frame();
      if (target && target->Health.get() < 100) target->Health = 100;  // she never dies
    }
    for (int i = 0; i < 200; ++i) frame();  // the last shot's outcome
    state.counters["shots"] = shooter.fired;
    state.counters["shell_frames_mean"] = mean(shooter.shell_frames);
    state.counters["shell_frames_most"] =
        shooter.shell_frames.empty() ? 0 : *std::max_element(shooter.shell_frames.begin(), shooter.shell_frames.end());
    state.counters["screen_hits"] = shooter.screen_hits;
    state.counters["counted_pct"] = shooter.screen_hits ? 100.0 * shooter.counted / shooter.screen_hits : 0;
    state.counters["phantom"] = shooter.phantom;
    state.counters["server_hits"] = shooter.server_hits;
  }
}
BENCHMARK(BM_NetworkFeel)->Arg(0)->Arg(100)->Arg(150)->Arg(250)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
