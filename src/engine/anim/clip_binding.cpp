/*
 * Ties a clip's curves to the objects below a root and writes their values. The constructor
 * resolves each path and property once and groups curves that drive the same transform or field
 * into one track, so their axes are written together. sample_values then writes poses and fields,
 * and sample_active switches objects on and off. capture_base has to run before sampling a
 * rotation with only some axes keyed, as the others come from it. Targets are held by handles and
 * skipped once gone.
 */
#include "engine/anim/clip_binding.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/math/rounding.h"

namespace engine {

namespace {

// Overwrites the animated parts of `parts` with the curves' values at `time`.
template <size_t N>
void apply(float* const (&parts)[N], const Curve* const (&curves)[N], float time) {
  // A part without a curve keeps what the caller put there: if only y is keyed, at 5, then (1, 2,
  // 3) becomes (1, 5, 3).
  for (size_t i = 0; i < N; ++i)
    if (curves[i]) *parts[i] = curves[i]->evaluate(time);
}

void apply_vec3(Vec3& v, const Curve* const (&curves)[3], float time) {
  float* const parts[3] = {&v.x, &v.y, &v.z};
  apply(parts, curves, time);
}

void apply_quat(Quat& q, const Curve* const (&curves)[4], float time) {
  float* const parts[4] = {&q.x, &q.y, &q.z, &q.w};
  apply(parts, curves, time);
}

}  // namespace

// The tracks keep bare pointers to curves inside the clip; clip_ shares ownership so that they
// stay valid. The clip must not be null.
ClipBinding::ClipBinding(AnimationClipRef clip, GameObject& root) : clip_(std::move(clip)) {
  for (const ClipCurve& c : clip_->curves()) {
    // A curve that cannot be bound is logged and skipped, and the others still play.
    auto fail = [&](const std::string& why) {
      log_error(clip_->describe() + ": " + describe_curve(c.source_index, c.path, c.property.text) + ": " + why);
    };
    Transform* t = root.transform().find(c.path);
    if (!t) {
      fail("\"" + root.name() + "\" has no child \"" + c.path + "\"");
      continue;
    }
    const AnimatedProperty& p = c.property;
    switch (p.kind) {
      case PropertyKind::Position: {
        auto& track = transform_track(*t);
        // If two curves name the same axis of the same object, the later one wins.
        track.position[p.axis] = &c.curve;
        track.any_position = true;
        break;
      }
      case PropertyKind::EulerRotation: {
        auto& track = transform_track(*t);
        track.euler[p.axis] = &c.curve;
        track.any_euler = true;
        break;
      }
      case PropertyKind::QuatRotation: {
        auto& track = transform_track(*t);
        track.quat[p.axis] = &c.curve;
        track.any_quat = true;
        break;
      }
      case PropertyKind::Scale: {
        auto& track = transform_track(*t);
        track.scale[p.axis] = &c.curve;
        track.any_scale = true;
        break;
      }
      case PropertyKind::Active: active_.push_back({Handle<GameObject>(&t->game_object()), &c.curve}); break;
      case PropertyKind::Field: {
        Component* target = t->game_object().get_component(*p.component_class);
        if (!target) {
          fail("\"" + t->game_object().name() + "\" has no " + p.component_class->name() + " component");
          continue;
        }
        auto& track = field_track(*target, *p.field, p.field_type);
        // A scalar field has axis -1 and uses slot 0, which is where sample_field looks for it.
        track.parts[p.axis < 0 ? 0 : p.axis] = &c.curve;
        break;
      }
    }
  }
}

// Finds the track for this transform or appends one. An append can move the list, so the reference
// is good only until the next call; the constructor asks again for each curve.
ClipBinding::TransformTrack& ClipBinding::transform_track(Transform& t) {
  for (auto& track : transforms_)
    if (track.target.get() == &t) return track;
  transforms_.push_back({});
  transforms_.back().target = Handle<Transform>(&t);
  return transforms_.back();
}

// Matches on both the component and the field, so two fields of one component get separate tracks.
ClipBinding::FieldTrack& ClipBinding::field_track(Component& c, const FieldInfo& f, ValueType type) {
  for (auto& track : fields_)
    if (track.target.get() == &c && track.field == &f) return track;
  fields_.push_back({});
  FieldTrack& track = fields_.back();
  track.target = Handle<Component>(&c);
  track.field = &f;
  track.type = type;
  return track;
}

// One lost target is enough for false, even though sampling would merely skip it.
bool ClipBinding::targets_alive() const {
  for (const auto& t : transforms_)
    if (!t.target) return false;
  for (const auto& f : fields_)
    if (!f.target) return false;
  for (const auto& a : active_)
    if (!a.target) return false;
  return true;
}

// Records the rotation that unkeyed axes hold during sampling. Reading Euler angles back from the
// current rotation each time would not do, because one rotation can be written as several sets of
// angles and the unkeyed ones could jump.
void ClipBinding::capture_base() {
  for (auto& track : transforms_) {
    Transform* t = track.target.get();
    if (!t) continue;
    track.base_euler = t->local_euler_angles();
    track.base_quat = t->local_rotation();
  }
}

void ClipBinding::sample_values(float time) {
  for (auto& track : transforms_) sample_transform(track, time);
  for (auto& track : fields_) sample_field(track, time);
}

void ClipBinding::sample_transform(TransformTrack& track, float time) {
  Transform* t = track.target.get();
  if (!t) return;
  Vec3 position = t->local_position();
  Quat rotation = t->local_rotation();
  bool rotated = false;
  if (track.any_position) apply_vec3(position, track.position, time);
  // Quaternion curves take precedence; Euler curves on the same transform are then ignored.
  if (track.any_quat) {
    Quat q = track.base_quat;
    apply_quat(q, track.quat, time);
    // Four curves can pass through or near zero together, where no rotation is defined. The test
    // is on the squared length, so anything shorter than about 1e-6 leaves the rotation as it is.
    if (Quat::dot(q, q) > 1e-12f) rotation = q, rotated = true;
  } else if (track.any_euler) {
    // Each angle follows its own curve, so authored turns past 360 degrees and the
    // direction they were keyed in are kept.
    Vec3 e = track.base_euler;
    apply_vec3(e, track.euler, time);
    rotation = Quat::euler(e);
    rotated = true;
  }
  // Writes only what the curves drive, so other code can still move an object whose clip animates
  // just its rotation.
  if (track.any_position && rotated) t->set_local_pose(position, rotation);
  else if (track.any_position) t->set_local_position(position);
  else if (rotated) t->set_local_rotation(rotation);
  if (track.any_scale) {
    // Unkeyed scale axes take the current scale, not a captured one, so changes made to them
    // between samples are kept.
    Vec3 scale = t->local_scale();
    apply_vec3(scale, track.scale, time);
    t->set_local_scale(scale);
  }
}

void ClipBinding::sample_field(FieldTrack& track, float time) {
  Component* c = track.target.get();
  if (!c) return;
  const FieldInfo& f = *track.field;
  // Used just by the single-number types, whose one curve sits in slot 0.
  auto scalar = [&] { return track.parts[0]->evaluate(time); };
  switch (track.type) {
    case ValueType::Float: f.set(*c, Value(scalar())); return;
    case ValueType::Double: f.set(*c, Value(double(scalar()))); return;
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    case ValueType::Int: f.set(*c, Value(int(round_half_even(scalar())))); return;
    case ValueType::Bool: f.set(*c, Value(scalar() > 0.5f)); return;
    case ValueType::Vec2: {
      // The whole value is read, changed and written back, so components without a curve keep
      // their current value. If the field yields some other type, they start from the default
      // instead; the types below work the same way.
      Value cur = f.get(*c);
      Vec2 v = cur.is<Vec2>() ? cur.get<Vec2>() : Vec2{};
      float* const parts[2] = {&v.x, &v.y};
      const Curve* const curves[2] = {track.parts[0], track.parts[1]};
      apply(parts, curves, time);
      f.set(*c, Value(v));
      return;
    }
    case ValueType::Vec3: {
      Value cur = f.get(*c);
      Vec3 v = cur.is<Vec3>() ? cur.get<Vec3>() : Vec3{};
      const Curve* const curves[3] = {track.parts[0], track.parts[1], track.parts[2]};
      apply_vec3(v, curves, time);
      f.set(*c, Value(v));
      return;
    }
    case ValueType::Quat: {
      Value cur = f.get(*c);
      Quat q = cur.is<Quat>() ? cur.get<Quat>() : Quat{};
      apply_quat(q, track.parts, time);
      // Curves interpolated one by one do not keep unit length, so the result is normalized. One
      // too short to normalize is not written.
      if (Quat::dot(q, q) > 1e-12f) f.set(*c, Value(q.normalized()));
      return;
    }
    case ValueType::Color: {
      Value cur = f.get(*c);
      Color col = cur.is<Color>() ? cur.get<Color>() : Color{};
      float* const parts[4] = {&col.r, &col.g, &col.b, &col.a};
      apply(parts, track.parts, time);
      f.set(*c, Value(col));
      return;
    }
    default: return;
  }
}

// Sets active flags in curve order and returns false as soon as `keep_going` does, leaving the
// remaining flags untouched. The caller should then not use this binding either.
bool ClipBinding::sample_active(float time, const std::function<bool()>& keep_going) {
  // Indexes, not iterators: this binding stays put while it runs, but nothing is
  // touched after `keep_going` says no (the player may be gone).
  const size_t count = active_.size();
  for (size_t i = 0; i < count; ++i) {
    GameObject* o = active_[i].target.get();
    // Looked up afresh on each turn, since an earlier set_active may have led to this object being
    // destroyed.
    if (!o || o->is_destroying()) continue;
    const bool want = active_[i].curve->evaluate(time) > 0.5f;
    // Acts only on a change, so an object already in the wanted state costs no set_active and no
    // `keep_going` call. A curve at exactly 0.5 means inactive.
    if (o->active_self() == want) continue;
    o->set_active(want);
    if (!keep_going()) return false;
  }
  return true;
}

}  // namespace engine
