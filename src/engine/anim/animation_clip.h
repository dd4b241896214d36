// Animation clips (asset kind "AnimationClip"): curves that drive parts of an object tree
// over time, and events that call operations by name at set times.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animated_property.h"
#include "engine/core/asset.h"
#include "engine/core/value.h"
#include "engine/math/curve.h"

namespace engine {

enum class WrapMode {
  Once,          // plays to the end and stops; the last pose stays
  Loop,          // starts over at the end; events fire once per loop
  ClampForever,  // holds the last pose and keeps playing
};

// One curve: which object (a path of child names below the animated object, "" for the
// object itself), which property, and the values over time.
struct ClipCurve {
  std::string path;
  AnimatedProperty property;
  Curve curve;
  int source_index = 0;  // its place in the file, for error lines
};

struct AnimationEvent {
  float time = 0;
  std::string operation;
  Value argument;  // none, int, float or string
};

// Shared and immutable once loaded; code may build one before sharing it.
class AnimationClip final : public Asset {
 public:
  static constexpr const char* kKind = "AnimationClip";
  const char* kind() const override { return kKind; }

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  // The set length, or else the end of the last curve or event.
  float length() const;
  // A negative or non-finite length is refused with an error line.
  bool set_length(float seconds);
  bool has_length_set() const { return length_.has_value(); }
  WrapMode wrap_mode() const { return wrap_; }
  void set_wrap_mode(WrapMode wrap) { wrap_ = wrap; }

  // Adds a curve; an unknown property or a curve without keys, or with keys that are
  // not finite, is left out with one error line naming the clip and the curve.
  bool add_curve(std::string path, std::string_view property, Curve curve);
  // Adds an event (kept in time order, equal times in the order added); a negative or
  // non-finite time, an empty operation or an argument of another type is refused.
  bool add_event(float time, std::string operation, Value argument = {});
  // For loaders that have checked the curve or event (make_clip_curve, make_animation_event).
  void add_checked_curve(ClipCurve curve) { curves_.push_back(std::move(curve)); }
  void add_checked_event(AnimationEvent event);

  const std::vector<ClipCurve>& curves() const { return curves_; }
  const std::vector<AnimationEvent>& events() const { return events_; }
  // Names the clip in error lines: its file, else its name.
  std::string describe() const;

 private:
  std::string name_;
  std::optional<float> length_;
  WrapMode wrap_ = WrapMode::Once;
  std::vector<ClipCurve> curves_;
  std::vector<AnimationEvent> events_;
  int curves_offered_ = 0;
};

using AnimationClipRef = std::shared_ptr<const AnimationClip>;

// Checks a curve and its property; on failure gives nothing and the reason.
std::optional<ClipCurve> make_clip_curve(std::string path, std::string_view property, Curve curve,
                                         std::string& error);
// Checks an event; on failure gives nothing and the reason.
std::optional<AnimationEvent> make_animation_event(float time, std::string operation, Value argument,
                                                   std::string& error);
// "curves[2] (path "Turret", property "position.x")": how error lines name a curve.
std::string describe_curve(int index, std::string_view path, std::string_view property);

const char* to_string(WrapMode wrap);

}  // namespace engine
