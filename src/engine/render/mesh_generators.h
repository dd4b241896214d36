// Procedural low-poly meshes: primitives (box, cylinder, cone, sphere), the game's
// pieces (gears for cogs, hex prisms for bolts and nuts, shells), scenery (trees,
// rocks) and the tank model in any colour. Every shape is centred on its pivot as
// documented per function; sizes are in metres.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/json_document.h"
#include "engine/render/mesh.h"

namespace engine::meshes {

// Centred on the origin.
MeshRef box(Vec3 size, Color color);
// Axis along +Y, centred on the origin.
MeshRef cylinder(float radius, float height, int segments, Color color);
// Base at y = -height/2, apex at y = +height/2.
MeshRef cone(float radius, float height, int segments, Color color);
// A latitude/longitude sphere, centred.
MeshRef sphere(float radius, int rings, int segments, Color color);
// A cog wheel lying in the XZ plane (axis +Y), with a hub hole; centred.
MeshRef gear(float radius, float thickness, int teeth, Color color);
// A six-sided prism along +Y, optionally with a round hole (nuts); centred.
MeshRef hex_prism(float radius, float height, float hole_radius, Color color);
// A bolt: hex head on top of a shank, pivot at the middle, axis +Y.
MeshRef bolt(float size, Color color);
// A shell pointing along -X (the barrel's firing direction), centred.
MeshRef shell(float length, Color color);

// Scenery; the seed varies the shape. Plants stand on their pivot (y = 0 at the roots).
// `leaf` gives the leaves' colour (autumn, dry lands); none keeps the greens.
enum class TreeStyle { Pine, Round, SnowyPine, Dead };
MeshRef tree(std::uint32_t seed, TreeStyle style, float height, std::optional<Color> leaf = std::nullopt);
// A saguaro: a ribbed column with one or two arms.
MeshRef cactus(std::uint32_t seed, float height);
// A palm: a leaning, ringed trunk under a crown of drooping fronds.
MeshRef palm(std::uint32_t seed, float height);
// A low, lumpy shrub.
MeshRef bush(std::uint32_t seed, float size, Color color);
// A clump of reeds or tall grass.
MeshRef reeds(std::uint32_t seed, float height, Color color);
// A rock resting on its pivot.
MeshRef rock(std::uint32_t seed, float size, Color color);

// The tank model in three parts so that the barrel can be its own object. The hull
// (with tracks, wheels and turret) faces +Z with its pivot at ground level under the
// middle; the barrel extends along -X from its pivot (put it on the turret with local
// rotation (0, 90, 0) so that it points ahead). See tank_barrel_pivot().
enum class TankPart { Hull, Turret, Barrel, Whole };
MeshRef tank(TankPart part, Color body_color);
// Where the barrel's pivot sits in the hull's frame.
Vec3 tank_barrel_pivot();

// A generator by name and parameters, as written in scene files:
//   "mesh:box", "mesh:tank_hull", ... or {"shape": "gear", "radius": 0.5, "color": "#e0b030"}.
// Returns null with `error` set for an unknown shape or a parameter that does not fit.
MeshRef from_spec(const JsonNode& spec, std::string& error);

}  // namespace engine::meshes
