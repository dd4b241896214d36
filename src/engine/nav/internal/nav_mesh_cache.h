// The on-disk cache of built navigation meshes: one file per scene, named after the
// scene and the hash of what the mesh was built from, so an unchanged scene loads its
// mesh instead of building it. Internal to the navigation module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/nav/internal/nav_mesh.h"

namespace engine::nav_internal {

std::filesystem::path cache_file_for(const std::filesystem::path& folder, const std::string& scene_name,
                                     std::uint64_t hash);

// Null when there is no such file; null with `error` set when it is unreadable.
std::unique_ptr<NavMesh> load_cached_mesh(const std::filesystem::path& file, std::uint64_t hash, std::string& error);

// Writes atomically (a temporary file, then a rename) and removes the scene's older
// files. False with `error` on failure.
bool save_cached_mesh(const NavMesh& mesh, const std::filesystem::path& file, std::uint64_t hash, std::string& error);

}  // namespace engine::nav_internal
