// Authored curves: keyframes with tangents, evaluated as cubic Hermite segments and
// clamped to the first and last key's value outside their time range.
#pragma once

#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float in_tangent = 0;
  float out_tangent = 0;
};

class Curve {
 public:
  Curve() = default;
  explicit Curve(std::vector<Keyframe> keys);

  // Straight line from (t0, v0) to (t1, v1).
  static Curve linear(float t0, float v0, float t1, float v1);
  // Smooth start and end (zero tangents) from (t0, v0) to (t1, v1).
  static Curve ease_in_out(float t0, float v0, float t1, float v1);
  static Curve constant(float value);

  float evaluate(float time) const;
  const std::vector<Keyframe>& keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }
  void add_key(Keyframe key);
  float start_time() const { return keys_.empty() ? 0 : keys_.front().time; }
  float end_time() const { return keys_.empty() ? 0 : keys_.back().time; }
  bool operator==(const Curve& o) const;

 private:
  std::vector<Keyframe> keys_;  // sorted by time
};

}  // namespace engine
