#include "engine/render/particle_effect.h"

#include <atomic>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/math/random.h"
#include "engine/render/render_world.h"

namespace engine {

namespace {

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
};

struct Preset {
  float duration;
  std::vector<Emitter> emitters;
};

const Preset& preset_of(ParticlePreset p) {
  static const Preset explosion{
      1.7f,
      {
          // fireball: hot yellow at the core, cooling to deep orange-red
          {28, 3.0f, 8.0f, 0.35f, 3.5f, 0.0f, 1.4f, 0.45f, 0.9f, 0.6f, 0.85f, 0.0f, {1.0f, 0.78f, 0.22f},
           {0.80f, 0.16f, 0.04f}, 1.0f, 220},
          // smoke
          {18, 0.8f, 2.5f, 0.6f, 1.5f, 0.0f, 1.8f, 1.1f, 1.7f, 0.35f, 1.25f, 0.0f, {0.30f, 0.28f, 0.27f},
           {0.55f, 0.53f, 0.52f}, 0.0f, 90},
          // debris
          {12, 5.0f, 10.0f, 0.55f, 0.3f, 14.0f, 0.0f, 0.9f, 1.3f, 0.2f, 0.2f, 0.12f, {0.18f, 0.17f, 0.16f},
           {0.12f, 0.11f, 0.10f}, 0.0f, 540},
          // flash
          {1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.09f, 0.09f, 1.2f, 1.6f, 0.0f, {1.0f, 0.95f, 0.7f},
           {1.0f, 0.6f, 0.2f}, 1.0f, 0},
      }};
  static const Preset puff{0.5f,
                           {
                               {9, 1.2f, 3.0f, 0.3f, 4.0f, 0.0f, 0.6f, 0.3f, 0.48f, 0.18f, 0.32f, 0.0f,
                                {0.92f, 0.90f, 0.86f}, {0.70f, 0.68f, 0.65f}, 0.15f, 180},
                               {4, 2.0f, 4.0f, 0.5f, 2.0f, 9.0f, 0.0f, 0.25f, 0.4f, 0.09f, 0.09f, 0.0f,
                                {1.0f, 0.85f, 0.4f}, {1.0f, 0.5f, 0.1f}, 1.0f, 360},
                           }};
  static const Preset sparks{0.6f,
                             {
                                 {14, 5.0f, 9.0f, 0.5f, 2.0f, 12.0f, 0.0f, 0.3f, 0.55f, 0.1f, 0.1f, 0.0f,
                                  {1.0f, 0.95f, 0.6f}, {1.0f, 0.45f, 0.1f}, 1.0f, 400},
                             }};
  switch (p) {
    case ParticlePreset::Explosion: return explosion;
    case ParticlePreset::Puff: return puff;
    case ParticlePreset::Sparks: return sparks;
  }
  return explosion;
}

// A direction on the unit sphere, leaning toward +Y by `upward`.
Vec3 random_direction(Random& rng, float upward) {
  const float y = rng.range(-1.0f, 1.0f);
  const float a = rng.range(0.0f, 2 * kPi);
  const float r = std::sqrt(std::max(0.0f, 1 - y * y));
  Vec3 d{r * std::cos(a), y, r * std::sin(a)};
  d.y = d.y * (1 - upward) + upward;
  return d.normalized();
}

}  // namespace

void ParticleEffect::describe(ClassBuilder<ParticleEffect>& c) {
  c.property("preset", &ParticleEffect::preset_name, &ParticleEffect::set_preset_name)
      .field("size", &ParticleEffect::size)
      .field("color", &ParticleEffect::color)
      .field("play_on_enable", &ParticleEffect::play_on_enable)
      .op("play", &ParticleEffect::play)
      .op("stop", &ParticleEffect::stop)
      .op("is_playing", &ParticleEffect::is_playing);
}

void ParticleEffect::play() {
  started_at_ = engine().clock().time();
  playing_ = true;
  origin_ = transform().position();
  seed_ = g_burst_counter.fetch_add(1) * 2654435761u;
}

void ParticleEffect::stop() { playing_ = false; }

double ParticleEffect::age() const { return started_at_ < 0 ? -1.0 : engine().clock().time() - started_at_; }

float ParticleEffect::duration() const { return preset_of(preset).duration; }

bool ParticleEffect::is_playing() const { return playing_ && age() < double(duration()); }

std::string ParticleEffect::preset_name() const {
  switch (preset) {
    case ParticlePreset::Explosion: return "explosion";
    case ParticlePreset::Puff: return "puff";
    case ParticlePreset::Sparks: return "sparks";
  }
  return "explosion";
}

void ParticleEffect::set_preset_name(std::string name) {
  if (name == "explosion") preset = ParticlePreset::Explosion;
  else if (name == "puff" || name == "impact") preset = ParticlePreset::Puff;
  else if (name == "sparks") preset = ParticlePreset::Sparks;
  else log_error("ParticleEffect on " + this->name() + ": unknown preset \"" + name + "\" (explosion, puff, sparks)");
}

void ParticleEffect::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->particles, this);
  if (play_on_enable) play();
}

void ParticleEffect::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->particles, this);
  playing_ = false;
}

void burst_particles(const ParticleEffect& effect, std::vector<Particle>& out) {
  if (!effect.is_playing()) return;
  const float age = float(effect.age());
  const Preset& preset = preset_of(effect.preset);
  const float scale = std::max(effect.size, 0.0f);
  // The burst is a pure function of its seed and age: nothing to simulate per frame.
  Random rng(effect.burst_seed());
  for (const Emitter& e : preset.emitters) {
    for (int i = 0; i < e.count; ++i) {
      const Vec3 dir = random_direction(rng, e.upward);
      const float speed = rng.range(e.min_speed, e.max_speed) * scale;
      const float life = rng.range(e.min_life, e.max_life);
      const float delay = rng.range(0.0f, 0.08f) * (e.count > 1 ? 1.0f : 0.0f);
      const Vec3 spin0{rng.range(0.0f, 360.0f), rng.range(0.0f, 360.0f), rng.range(0.0f, 360.0f)};
      const float size_var = rng.range(0.75f, 1.25f);
      const float t = age - delay;
      if (t < 0 || t >= life) continue;
      // Flight with drag: the distance covered approaches speed / drag.
      const float travelled = e.drag > 0 ? speed * (1 - std::exp(-e.drag * t)) / e.drag : speed * t;
      Vec3 p = effect.origin() + dir * travelled;
      p.y += e.rise * scale * t - 0.5f * e.gravity * t * t;
      const float u = t / life;
      float s;
      if (u < 1.0f / 3.0f) s = e.start_size + (e.peak_size - e.start_size) * (u * 3);
      else s = e.peak_size + (e.end_size - e.peak_size) * ((u - 1.0f / 3.0f) * 1.5f);
      Particle part;
      part.position = p;
      part.spin = spin0 + Vec3{1, 0.7f, 0.4f} * (e.spin * t);
      part.size = std::max(s, 0.0f) * size_var * scale;
      part.color = Color::lerp(e.start_color, e.end_color, u) * effect.color;
      part.color.a = 1;
      part.emission = e.emission;
      if (part.size > 0.001f) out.push_back(part);
    }
  }
}

}  // namespace engine
