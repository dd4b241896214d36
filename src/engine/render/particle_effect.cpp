/*
 * Computes particle bursts without storing any particles. play() records only a start time, an
 * origin and a seed; burst_particles() replays the seed's random draws on each call and works out
 * where the living particles are at the effect's current age, from the emitters of its preset. The
 * draws must therefore come in the same order and number at every age, or particles would jump
 * between frames.
 */
#include "engine/render/particle_effect.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/math/random.h"
#include "engine/render/render_world.h"

namespace engine {

namespace {

// Shared by all effects in the process and atomic, so that two bursts started at once, even on
// different threads, still get different numbers.
std::atomic<std::uint32_t> g_burst_counter{1};

// One group of particles in a burst: how many, how they fly and how they look.
struct Emitter {
  int count;
  float min_speed, max_speed;
  float upward;   // bias of the directions toward +Y (0: all round, 1: straight up)
  float drag;     // per second
  float gravity;  // metres per second squared, downward
  float rise;     // steady climb, metres per second (smoke)
  float min_life, max_life;
  float start_size, peak_size, end_size;  // size at birth, at a third of the life, at death
  Color start_color, end_color;
  float emission;
  float spin;  // degrees per second
  bool ball = false;
  float start_alpha = 1, end_alpha = 1;  // opacity at birth and at death
  float fade_from = 0;                   // fraction of the life at which the fade begins
  float spread = 0.08f;                  // seconds over which the particles are born
};

struct Preset {
  // Seconds until the whole burst ends, which also cuts off a particle whose delay and life add up
  // to more.
  float duration;
  std::vector<Emitter> emitters;
};

// Built on first use and kept until the program ends, so the returned reference stays valid. A
// preset's emitters share one random sequence in the order listed: changing a count also changes
// how the later emitters look for the same seed.
const Preset& preset_of(ParticlePreset p) {
  static const Preset explosion{
      2.4f,
      {
          // flash: a white-hot ball that swells and is gone in a blink
          {.count = 1, .min_speed = 0, .max_speed = 0, .upward = 0, .drag = 0, .gravity = 0, .rise = 0,
           .min_life = 0.16f, .max_life = 0.16f, .start_size = 1.6f, .peak_size = 3.4f, .end_size = 3.8f,
           .start_color = {1.0f, 0.97f, 0.82f}, .end_color = {1.0f, 0.75f, 0.35f}, .emission = 1, .spin = 0,
           .ball = true, .start_alpha = 0.95f, .end_alpha = 0, .fade_from = 0.2f, .spread = 0},
          // fireball: hot yellow at the core, cooling to deep orange-red as it fades
          {.count = 22, .min_speed = 2.5f, .max_speed = 7.0f, .upward = 0.35f, .drag = 3.5f, .gravity = 0, .rise = 1.6f,
           .min_life = 0.4f, .max_life = 0.85f, .start_size = 0.7f, .peak_size = 1.25f, .end_size = 0.9f,
           .start_color = {1.0f, 0.85f, 0.35f}, .end_color = {0.85f, 0.22f, 0.05f}, .emission = 1, .spin = 120,
           .ball = true, .start_alpha = 0.95f, .end_alpha = 0, .fade_from = 0.35f},
          // smoke: dark at first, paler and thinner as it climbs
          {.count = 16, .min_speed = 0.8f, .max_speed = 2.5f, .upward = 0.6f, .drag = 1.5f, .gravity = 0, .rise = 1.9f,
           .min_life = 1.3f, .max_life = 2.3f, .start_size = 0.6f, .peak_size = 1.6f, .end_size = 2.3f,
           .start_color = {0.22f, 0.21f, 0.20f}, .end_color = {0.55f, 0.54f, 0.53f}, .emission = 0, .spin = 40,
           .ball = true, .start_alpha = 0.8f, .end_alpha = 0, .fade_from = 0.15f, .spread = 0.25f},
          // embers: bright sparks thrown high that fall and go out
          {.count = 10, .min_speed = 6.0f, .max_speed = 11.0f, .upward = 0.6f, .drag = 1.0f, .gravity = 12.0f, .rise = 0,
           .min_life = 0.5f, .max_life = 1.0f, .start_size = 0.16f, .peak_size = 0.14f, .end_size = 0.05f,
           .start_color = {1.0f, 0.9f, 0.5f}, .end_color = {1.0f, 0.35f, 0.05f}, .emission = 1, .spin = 500},
          // debris: dark chunks that tumble, fall and shrink away
          {.count = 12, .min_speed = 5.0f, .max_speed = 10.0f, .upward = 0.55f, .drag = 0.3f, .gravity = 14.0f, .rise = 0,
           .min_life = 0.9f, .max_life = 1.4f, .start_size = 0.22f, .peak_size = 0.2f, .end_size = 0.0f,
           .start_color = {0.2f, 0.19f, 0.18f}, .end_color = {0.12f, 0.11f, 0.10f}, .emission = 0, .spin = 540},
      }};
  static const Preset puff{
      0.6f,
      {
          {.count = 8, .min_speed = 1.2f, .max_speed = 3.0f, .upward = 0.3f, .drag = 4.0f, .gravity = 0, .rise = 0.6f,
           .min_life = 0.35f, .max_life = 0.55f, .start_size = 0.2f, .peak_size = 0.42f, .end_size = 0.5f,
           .start_color = {0.85f, 0.80f, 0.72f}, .end_color = {0.70f, 0.68f, 0.65f}, .emission = 0.15f, .spin = 90,
           .ball = true, .start_alpha = 0.85f, .end_alpha = 0, .fade_from = 0.2f},
          {.count = 4, .min_speed = 2.0f, .max_speed = 4.0f, .upward = 0.5f, .drag = 2.0f, .gravity = 9.0f, .rise = 0,
           .min_life = 0.25f, .max_life = 0.4f, .start_size = 0.09f, .peak_size = 0.09f, .end_size = 0.0f,
           .start_color = {1.0f, 0.85f, 0.4f}, .end_color = {1.0f, 0.5f, 0.1f}, .emission = 1, .spin = 360},
      }};
  static const Preset sparks{
      0.6f,
      {
          {.count = 14, .min_speed = 5.0f, .max_speed = 9.0f, .upward = 0.5f, .drag = 2.0f, .gravity = 12.0f, .rise = 0,
           .min_life = 0.3f, .max_life = 0.55f, .start_size = 0.1f, .peak_size = 0.1f, .end_size = 0.0f,
           .start_color = {1.0f, 0.95f, 0.6f}, .end_color = {1.0f, 0.45f, 0.1f}, .emission = 1, .spin = 400},
      }};
  static const Preset muzzle{
      0.7f,
      {
          // the flash at the barrel's mouth
          {.count = 3, .min_speed = 0.5f, .max_speed = 1.5f, .upward = 0.1f, .drag = 8.0f, .gravity = 0, .rise = 0,
           .min_life = 0.07f, .max_life = 0.11f, .start_size = 0.45f, .peak_size = 0.8f, .end_size = 0.5f,
           .start_color = {1.0f, 0.96f, 0.75f}, .end_color = {1.0f, 0.6f, 0.2f}, .emission = 1, .spin = 0,
           .ball = true, .start_alpha = 1, .end_alpha = 0, .fade_from = 0.3f, .spread = 0.01f},
          // and the smoke it leaves
          {.count = 6, .min_speed = 0.6f, .max_speed = 1.8f, .upward = 0.35f, .drag = 3.0f, .gravity = 0, .rise = 0.8f,
           .min_life = 0.4f, .max_life = 0.65f, .start_size = 0.2f, .peak_size = 0.45f, .end_size = 0.6f,
           .start_color = {0.75f, 0.73f, 0.70f}, .end_color = {0.85f, 0.84f, 0.82f}, .emission = 0, .spin = 60,
           .ball = true, .start_alpha = 0.6f, .end_alpha = 0, .fade_from = 0.1f, .spread = 0.04f},
      }};
  switch (p) {
    case ParticlePreset::Explosion: return explosion;
    case ParticlePreset::Puff: return puff;
    case ParticlePreset::Sparks: return sparks;
    case ParticlePreset::Muzzle: return muzzle;
  }
  return explosion;
}

// A direction on the unit sphere, leaning toward +Y by `upward`.
Vec3 random_direction(Random& rng, float upward) {
  const float y = rng.range(-1.0f, 1.0f);
  const float a = rng.range(0.0f, 2 * kPi);
  const float r = std::sqrt(std::max(0.0f, 1 - y * y));
  Vec3 d{r * std::cos(a), y, r * std::sin(a)};
  // Maps y from -1..1 to (2 * upward - 1)..1 and leaves x and z as they are. With upward 0.6,
  // straight down (-1) becomes -0.4 + 0.6 = 0.2, so nothing sets off downward.
  d.y = d.y * (1 - upward) + upward;
  return d.normalized();
}

}  // namespace

void ParticleEffect::describe(ClassBuilder<ParticleEffect>& c) {
  c.property("preset", &ParticleEffect::preset_name, &ParticleEffect::set_preset_name)
      .choices({"explosion", "puff", "sparks", "muzzle"})
      .field("size", &ParticleEffect::size)
      .field("color", &ParticleEffect::color)
      .field("play_on_enable", &ParticleEffect::play_on_enable)
      .op("play", &ParticleEffect::play)
      .op("stop", &ParticleEffect::stop)
      .op("is_playing", &ParticleEffect::is_playing);
}

// Starts the burst afresh, replacing one still running. The position is copied here, so the burst
// stays where it began when the object moves on.
void ParticleEffect::play() {
  started_at_ = engine().clock().time();
  playing_ = true;
  origin_ = transform().position();
  // The multiplier is odd, so the 32-bit product, which wraps, still differs for each different
  // counter value.
  seed_ = g_burst_counter.fetch_add(1) * 2654435761u;
}

void ParticleEffect::stop() { playing_ = false; }

double ParticleEffect::age() const { return started_at_ < 0 ? -1.0 : engine().clock().time() - started_at_; }

// Follows the current preset, not the one set when play() was called: changing it in mid-burst
// changes the length and the look at once.
float ParticleEffect::duration() const { return preset_of(preset).duration; }

// playing_ stays true after a burst has run out; it is the comparison with the duration that ends
// it.
bool ParticleEffect::is_playing() const { return playing_ && age() < double(duration()); }

std::string ParticleEffect::preset_name() const {
  switch (preset) {
    case ParticlePreset::Explosion: return "explosion";
    case ParticlePreset::Puff: return "puff";
    case ParticlePreset::Sparks: return "sparks";
    case ParticlePreset::Muzzle: return "muzzle";
  }
  return "explosion";
}

// Also accepts "impact" for the puff, which reads back as "puff". An unknown name is logged and
// leaves the preset as it was.
void ParticleEffect::set_preset_name(std::string name) {
  if (name == "explosion") preset = ParticlePreset::Explosion;
  else if (name == "puff" || name == "impact") preset = ParticlePreset::Puff;
  else if (name == "sparks") preset = ParticlePreset::Sparks;
  else if (name == "muzzle") preset = ParticlePreset::Muzzle;
  else log_error("ParticleEffect on " + this->name() + ": unknown preset \"" + name + "\" (explosion, puff, sparks, muzzle)");
}

void ParticleEffect::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->particles, this);
  if (play_on_enable) play();
}

void ParticleEffect::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->particles, this);
  // Ends the burst for good: enabling the component again shows nothing until play() is called, by
  // play_on_enable or otherwise.
  playing_ = false;
}

// Appends to `out` without clearing it, so that several effects can share one list. A negative
// size counts as 0, and then nothing is added.
void burst_particles(const ParticleEffect& effect, std::vector<Particle>& out) {
  if (!effect.is_playing()) return;
  const float age = float(effect.age());
  const Preset& preset = preset_of(effect.preset);
  const float scale = std::max(effect.size, 0.0f);
  // The burst is a pure function of its seed and age: nothing to simulate per frame.
  Random rng(effect.burst_seed());
  for (const Emitter& e : preset.emitters) {
    for (int i = 0; i < e.count; ++i) {
      // All draws come before the test that skips unborn and dead particles. If that test moved
      // up, each death would shift the random numbers of the particles after it.
      const Vec3 dir = random_direction(rng, e.upward);
      const float speed = rng.range(e.min_speed, e.max_speed) * scale;
      const float life = rng.range(e.min_life, e.max_life);
      // A lone particle is born at once: its delay is multiplied to 0, but the number is still
      // drawn.
      const float delay = rng.range(0.0f, e.spread) * (e.count > 1 ? 1.0f : 0.0f);
      const Vec3 spin0{rng.range(0.0f, 360.0f), rng.range(0.0f, 360.0f), rng.range(0.0f, 360.0f)};
      const float size_var = rng.range(0.75f, 1.25f);
      const float t = age - delay;
      if (t < 0 || t >= life) continue;
      // Flight with drag: the distance covered approaches speed / drag.
      const float travelled = e.drag > 0 ? speed * (1 - std::exp(-e.drag * t)) / e.drag : speed * t;
      // With the fireball's top speed of 7 and drag of 3.5, a particle never gets farther than 2 m
      // along its direction at size 1.
      Vec3 p = effect.origin() + dir * travelled;
      // Climb and fall are added on top and not slowed by drag; the climb grows with the effect's
      // size, the fall does not.
      p.y += e.rise * scale * t - 0.5f * e.gravity * t * t;
      const float u = t / life;
      float s;
      // Two straight ramps that meet at a third of the life, where u * 3 reaches 1 and the second
      // factor starts from 0. For the explosion's smoke, sized 0.6, 1.6 and 2.3, u = 2/3 gives 1.6
      // + 0.7 * 0.5 = 1.95.
      if (u < 1.0f / 3.0f) s = e.start_size + (e.peak_size - e.start_size) * (u * 3);
      else s = e.peak_size + (e.end_size - e.peak_size) * ((u - 1.0f / 3.0f) * 1.5f);
      Particle part;
      part.position = p;
      part.spin = spin0 + Vec3{1, 0.7f, 0.4f} * (e.spin * t);
      part.size = std::max(s, 0.0f) * size_var * scale;
      part.color = Color::lerp(e.start_color, e.end_color, u) * effect.color;
      // Stays 0 until fade_from, then runs toward 1 at death. For the fireball (alpha 0.95 to 0,
      // fade_from 0.35), u = 0.675 gives 0.325 / 0.65 = 0.5 and so an alpha of 0.475.
      const float fade = u <= e.fade_from ? 0.0f : (u - e.fade_from) / std::max(1.0f - e.fade_from, 1e-3f);
      // Overwrites the alpha that came from the colours, so the tint's own alpha has no effect.
      part.color.a = std::clamp(e.start_alpha + (e.end_alpha - e.start_alpha) * fade, 0.0f, 1.0f);
      part.emission = e.emission;
      part.ball = e.ball;
      if (part.size > 0.001f && part.color.a > 0.004f) out.push_back(part);
    }
  }
}

}  // namespace engine
