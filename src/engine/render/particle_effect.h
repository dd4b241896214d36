// Burst particle effects: play() throws out a burst (an explosion: a flash, a fireball,
// smoke, embers and debris; a small impact puff; sparks; a muzzle flash) at the object's
// position, which then runs its course in world space; flash, fire and smoke fade out. Headless, the effect keeps its state (playing or not, for how
// long) without drawing.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"

namespace engine {

enum class ParticlePreset { Explosion, Puff, Sparks, Muzzle };

class ParticleEffect final : public Component {
 public:
  static void describe(ClassBuilder<ParticleEffect>& c);

  ParticlePreset preset = ParticlePreset::Explosion;
  float size = 1;             // scales the burst
  Color color = Color::white();  // tints the burst
  bool play_on_enable = false;

  void play();
  void stop();
  bool is_playing() const;
  // Seconds of game time since the burst started (negative when it never did).
  double age() const;
  // How long the burst lasts, seconds.
  float duration() const;
  // Where the burst started (world space) and a number that varies it.
  Vec3 origin() const { return origin_; }
  std::uint32_t burst_seed() const { return seed_; }

  std::string preset_name() const;
  void set_preset_name(std::string name);

  void on_enable() override;
  void on_disable() override;

 private:
  double started_at_ = -1;
  bool playing_ = false;
  Vec3 origin_;
  std::uint32_t seed_ = 0;
};

}  // namespace engine

namespace engine {

// One particle of a burst at a moment: a small tumbling cube (debris) or ball (flash,
// fire, smoke), whose colour's alpha fades it out.
struct Particle {
  Vec3 position;
  Vec3 spin;  // Euler angles, degrees
  float size = 0;
  Color color;
  float emission = 0;  // 1: glows in its own colour, 0: lit like everything else
  bool ball = false;
};

// The particles of a playing burst at its current age (none once it has ended).
void burst_particles(const ParticleEffect& effect, std::vector<Particle>& out);

}  // namespace engine
