// Registration of the animation module: its component classes and fields for scene
// files (process-wide), and its asset kinds with an engine's asset cache.
#pragma once

namespace engine {

class Assets;

// Registers Animation and Animator; safe to call more than once.
void register_anim_classes();
// Registers the "AnimationClip" and "AnimatorController" loaders (done by the
// AnimationSystem's constructor for its engine).
void register_anim_assets(Assets& assets);

}  // namespace engine
