/*
 * Adds the animation components to the process-wide class registry and their loaders to one asset
 * cache.
 */
#include "engine/anim/register_anim.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/anim/clip_file.h"
#include "engine/core/assets.h"
#include "engine/core/registry.h"

namespace engine {

void register_anim_classes() {
  // Looking each name up first lets a second call pass without adding a class twice.
  auto& registry = ClassRegistry::instance();
  if (!registry.find("Animation")) registry.add<Animation>("Animation");
  if (!registry.find("Animator")) registry.add<Animator>("Animator");
}

void register_anim_assets(Assets& assets) {
  if (!assets.has_kind(AnimationClip::kKind)) assets.register_kind(AnimationClip::kKind, &load_animation_clip);
  if (!assets.has_kind(AnimatorController::kKind))
    assets.register_kind(AnimatorController::kKind, &load_animator_controller);
}

}  // namespace engine
