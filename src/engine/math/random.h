// Random numbers: the engine's shared generator (uniform float in a closed range,
// integer in a half-open range) and clock-seeded generators that a fixed process
// seed (--seed N) makes deterministic for tests and replays.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

class Random {
 public:
  explicit Random(std::uint64_t seed);
  // Seeded from the clock, or from the process seed when one is set.
  static Random from_clock();

  std::uint32_t next_u32();
  double next_double();  // [0, 1)
  // Uniform in [min, max], both ends included.
  float range(float min, float max);
  // Uniform in [min, max); returns min when max <= min.
  int range(int min, int max);
  // Uniform in [0, max); 0 when max <= 0 (the .NET-style Next(max)).
  int next(int max) { return range(0, max); }
  int next(int min, int max) { return range(min, max); }

  // The current engine's generator used by game code for its random draws.
  static Random& shared();
  // Fixes every clock-seeded generator created from now on (in the current streams) to
  // a sequence derived from `seed`, and reseeds the shared generator.
  static void set_process_seed(std::optional<std::uint64_t> seed);
  static std::optional<std::uint64_t> process_seed();

 private:
  std::uint64_t state_;
  std::uint64_t inc_;
};

// The random state of one engine: its shared generator and what seeds its clock-seeded
// generators. Each engine owns one and makes it current on its thread while it runs;
// without one each thread has a set of its own.
struct RandomStreams {
  explicit RandomStreams(std::optional<std::uint64_t> seed = std::nullopt);
  Random shared;
  std::optional<std::uint64_t> seed;
  std::uint64_t seeds_given = 0;

  // Makes `streams` (null: the thread's own set) current on this thread; returns the one
  // that was.
  static RandomStreams* use(RandomStreams* streams);
};

}  // namespace engine
