// A clip bound to one animated object: each curve resolved to the transform, object or
// component field it drives, grouped so that one sample writes each target once.
#pragma once

#include <functional>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/object.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine {

class Component;
class GameObject;
class Transform;
struct FieldInfo;

class ClipBinding {
 public:
  // Resolves every curve below `root`; a missing child or component logs one error
  // line naming the clip and the curve, and that curve is left out.
  ClipBinding(AnimationClipRef clip, GameObject& root);

  const AnimationClip& clip() const { return *clip_; }
  // False once a target it resolved has been destroyed; the player then binds anew.
  bool targets_alive() const;
  // Remembers the rotation of each target whose rotation curves cover only some axes,
  // so that the other axes keep their values through the clip.
  void capture_base();
  // Writes the local poses and field values at `time`.
  void sample_values(float time);
  bool has_active_tracks() const { return !active_.empty(); }
  // Sets active flags at `time`. That runs other behaviours' enable hooks, which may
  // change anything, so `keep_going` is asked after each change; when it says no the
  // pass stops at once without touching this binding again.
  bool sample_active(float time, const std::function<bool()>& keep_going);

 private:
  struct TransformTrack {
    Handle<Transform> target;
    const Curve* position[3] = {};
    const Curve* euler[3] = {};
    const Curve* quat[4] = {};
    const Curve* scale[3] = {};
    bool any_position = false, any_euler = false, any_quat = false, any_scale = false;
    Vec3 base_euler;
    Quat base_quat;
  };
  struct FieldTrack {
    Handle<Component> target;
    const FieldInfo* field = nullptr;
    ValueType type = ValueType::None;
    const Curve* parts[4] = {};  // the whole value in parts[0] for a scalar field
  };
  struct ActiveTrack {
    Handle<GameObject> target;
    const Curve* curve = nullptr;
  };

  TransformTrack& transform_track(Transform& t);
  FieldTrack& field_track(Component& c, const FieldInfo& f, ValueType type);
  void sample_transform(TransformTrack& track, float time);
  void sample_field(FieldTrack& track, float time);

  AnimationClipRef clip_;
  std::vector<TransformTrack> transforms_;
  std::vector<FieldTrack> fields_;
  std::vector<ActiveTrack> active_;
};

}  // namespace engine
