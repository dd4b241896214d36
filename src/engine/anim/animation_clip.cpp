/*
 * Builds animation clips and checks what goes into them. add_curve and add_event pass their input
 * to make_clip_curve and make_animation_event, which give back either a checked item or a reason;
 * the reason is logged with the clip's description and the item is left out. Loaders can call the
 * same checks themselves and store the results through the add_checked functions. Events are kept
 * sorted by time, while curves stay in the order added.
 */
#include "engine/anim/animation_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/log/log.h"

namespace engine {

namespace {

bool tangent_ok(float t) { return !std::isnan(t); }  // infinite tangents mark stepped keys

}  // namespace

float AnimationClip::length() const {
  if (length_) return *length_;
  float end = 0;
  // The latest curve end or event time wins: a curve ending at 1.5 and an event at 2 give 2. A
  // clip with neither has length 0.
  for (const ClipCurve& c : curves_) end = std::max(end, c.curve.end_time());
  for (const AnimationEvent& e : events_) end = std::max(end, e.time);
  return end;
}

bool AnimationClip::set_length(float seconds) {
  // The finite test is needed for NaN too, because NaN < 0 is false.
  if (!std::isfinite(seconds) || seconds < 0) {
    log_error(describe() + ": length must be a number of seconds, 0 or more");
    return false;
  }
  length_ = seconds;
  return true;
}

bool AnimationClip::add_curve(std::string path, std::string_view property, Curve curve) {
  // Refused curves use up an index as well, so error lines keep matching the source: if the second
  // of three is refused, the third is still curves[2].
  const int index = curves_offered_++;
  // Built before `path` is moved from below.
  const std::string label = describe_curve(index, path, property);
  std::string error;
  auto checked = make_clip_curve(std::move(path), property, std::move(curve), error);
  if (!checked) {
    log_error(describe() + ": " + label + ": " + error);
    return false;
  }
  checked->source_index = index;
  curves_.push_back(std::move(*checked));
  return true;
}

bool AnimationClip::add_event(float time, std::string operation, Value argument) {
  std::string error;
  // A copy for the error line, since `operation` is moved into the check even when that fails.
  const std::string name = operation;
  auto checked = make_animation_event(time, std::move(operation), std::move(argument), error);
  if (!checked) {
    log_error(describe() + ": event \"" + name + "\": " + error);
    return false;
  }
  add_checked_event(std::move(*checked));
  return true;
}

void AnimationClip::add_checked_event(AnimationEvent event) {
  // Finds the first event strictly later than the new one, so equal times keep the order added: in
  // 1, 2, 2, 3 a new 2 goes in at index 3. The search relies on the list being sorted already, and
  // a NaN time would break that order.
  auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                             [](float t, const AnimationEvent& e) { return t < e.time; });
  events_.insert(at, std::move(event));
}

std::string AnimationClip::describe() const {
  if (!key().empty()) return key();
  if (!name_.empty()) return "animation clip \"" + name_ + "\"";
  return "an animation clip";
}

std::optional<ClipCurve> make_clip_curve(std::string path, std::string_view property, Curve curve,
                                         std::string& error) {
  auto parsed = parse_animated_property(property, error);
  if (!parsed) return std::nullopt;
  if (curve.empty()) {
    error = "the curve has no keys";
    return std::nullopt;
  }
  for (const Keyframe& k : curve.keys()) {
    // Only times and values have to be finite; a tangent is refused just for NaN.
    if (!std::isfinite(k.time) || !std::isfinite(k.value) || !tangent_ok(k.in_tangent) || !tangent_ok(k.out_tangent)) {
      error = "keys must be finite numbers";
      return std::nullopt;
    }
  }
  // The source index is a placeholder that add_curve overwrites.
  return ClipCurve{std::move(path), std::move(*parsed), std::move(curve), 0};
}

std::optional<AnimationEvent> make_animation_event(float time, std::string operation, Value argument,
                                                   std::string& error) {
  if (!std::isfinite(time) || time < 0) {
    error = "the time must be a number of seconds, 0 or more";
    return std::nullopt;
  }
  if (operation.empty()) {
    error = "names no operation to call";
    return std::nullopt;
  }
  // Doubles become floats before the checks below, so the finite test sees the value that will be
  // stored: 1e39 does not fit a float, turns infinite and is refused.
  if (const double* d = argument.get_if<double>()) argument = Value(float(*d));
  if (!(argument.is_none() || argument.is<std::int32_t>() || argument.is<float>() || argument.is<std::string>())) {
    error = "the argument must be an int, a float or a string";
    return std::nullopt;
  }
  if (const float* f = argument.get_if<float>(); f && !std::isfinite(*f)) {
    error = "the argument must be a finite number";
    return std::nullopt;
  }
  return AnimationEvent{time, std::move(operation), std::move(argument)};
}

std::string describe_curve(int index, std::string_view path, std::string_view property) {
  return "curves[" + std::to_string(index) + "] (path \"" + std::string(path) + "\", property \"" +
         std::string(property) + "\")";
}

const char* to_string(WrapMode wrap) {
  switch (wrap) {
    case WrapMode::Once: return "once";
    case WrapMode::Loop: return "loop";
    case WrapMode::ClampForever: return "clamp";
  }
  // Reached only by a value that is none of the enumerators.
  return "once";
}

}  // namespace engine
