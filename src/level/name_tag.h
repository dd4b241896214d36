// A tank's floating name tag as every player reads it: it faces the camera, and it keeps about
// the same height on the screen near and far, so that a near bot's name does not dwarf a far
// player's (in a match, tanks are anywhere from a few metres to a map away).
#pragma once

#include "engine/core/transform.h"
#include "engine/render/camera.h"

namespace game {

// Turns `tag` to the camera's rotation and scales it by its distance from the camera: at its
// own size 20 m away, larger farther off, smaller nearer, within a range that keeps a tag at
// the other end of a map readable and one beside the camera from filling the screen.
void show_name_tag(engine::Transform& tag, const engine::Camera& camera);

}  // namespace game
