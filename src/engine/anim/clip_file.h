// Reading animation clips from JSON: files under the asset folder or inline descriptions
// in scene and template files (the format is in docs/scene-format.md).
#pragma once

#include <memory>
#include <string>

#include "engine/anim/animation_clip.h"
#include "engine/core/asset.h"
#include "engine/core/json_document.h"

namespace engine {

class Assets;

// Builds a clip from a parsed document; `label` names it in error lines (a file key,
// or empty for an inline clip). A broken curve or event is logged on one line naming
// the file and the curve or event and left out; the rest loads. Null (with `error`)
// only when `doc` is not an object.
std::shared_ptr<AnimationClip> parse_animation_clip(const JsonNode& doc, const std::string& label,
                                                    std::string& error);
// The asset loader for kind "AnimationClip": a file key or an inline description.
AssetRef load_animation_clip(Assets& assets, const JsonNode& spec, std::string& error);

}  // namespace engine
