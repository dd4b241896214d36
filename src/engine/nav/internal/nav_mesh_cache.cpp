/*
 * Stores a built mesh as a header followed by its tiles, each a 32-bit size and that many bytes of
 * Detour data, and rebuilds a NavMesh from such a file. The hash sits both in the file name and in
 * the header, and loading compares the header's. Errors are phrased to follow the file's name in a
 * log line. Saving also depends on the exact shape of the names from cache_file_for when it clears
 * out older files.
 */
#include "engine/nav/internal/nav_mesh_cache.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace engine::nav_internal {

namespace {

constexpr char kMagic[4] = {'I', 'C', 'N', 'M'};
constexpr std::uint32_t kVersion = 1;

// Written and read as raw memory, so field sizes, padding and byte order are those of the machine.
// Any change to the fields, or to what follows them, needs a new kVersion.
struct Header {
  char magic[4];
  std::uint32_t version;
  std::uint64_t hash;
  dtNavMeshParams params;
  std::uint32_t tiles;
};

std::string file_stem_of(const std::string& scene_name) {
  // "Level 1/a" becomes "Level_1_a". Different names can end up the same, such as "a b" and "a_b";
  // such scenes share a prefix, and saving one removes the other's file.
  std::string out;
  for (char c : scene_name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  return out.empty() ? "scene" : out;
}

// Pads to 16 digits whatever the value; save_cached_mesh relies on that length.
std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

std::filesystem::path cache_file_for(const std::filesystem::path& folder, const std::string& scene_name,
                                     std::uint64_t hash) {
  return folder / (file_stem_of(scene_name) + "-" + hex(hash) + ".navmesh");
}

std::unique_ptr<NavMesh> load_cached_mesh(const std::filesystem::path& file, std::uint64_t hash, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // Leaves `error` empty: a missing file is the normal first run, and the caller logs nothing for
  // it.
  if (ec) return nullptr;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes(static_cast<size_t>(size));
  if (!in || !in.read(bytes.data(), std::streamsize(bytes.size()))) {
    error = "cannot be read";
    return nullptr;
  }
  Header h;
  if (bytes.size() < sizeof h) {
    error = "is too short";
    return nullptr;
  }
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, 4) != 0 || h.version != kVersion || h.hash != hash) {
    error = "is not a navigation mesh of this scene";
    return nullptr;
  }
  auto mesh = std::make_unique<NavMesh>();
  if (!mesh->init(h.params, error)) return nullptr;
  size_t at = sizeof h;
  for (std::uint32_t i = 0; i < h.tiles; ++i) {
    std::uint32_t tile_size = 0;
    if (at + sizeof tile_size > bytes.size()) {
      error = "is cut short";
      return nullptr;
    }
    std::memcpy(&tile_size, bytes.data() + at, sizeof tile_size);
    at += sizeof tile_size;
    // Checked before the allocation, so a damaged size cannot make the copy read past the file's
    // bytes.
    if (tile_size == 0 || at + tile_size > bytes.size()) {
      error = "is cut short";
      return nullptr;
    }
    // Comes from Detour's allocator because add_tile passes ownership on, and Detour releases it
    // with its own free function.
    auto* data = static_cast<unsigned char*>(dtAlloc(tile_size, DT_ALLOC_PERM));
    std::memcpy(data, bytes.data() + at, tile_size);
    at += tile_size;
    if (!mesh->add_tile(data, int(tile_size), error)) return nullptr;
  }
  if (!mesh->finish(error)) return nullptr;
  return mesh;
}

bool save_cached_mesh(const NavMesh& mesh, const std::filesystem::path& file, std::uint64_t hash, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const dtNavMesh& m = mesh.mesh();
  Header h{};
  std::memcpy(h.magic, kMagic, 4);
  h.version = kVersion;
  h.hash = hash;
  h.params = *m.getParams();
  // Uses the same test as the writing loop below; if the two differed, the count in the header
  // would not match the tiles in the file.
  for (int i = 0; i < m.getMaxTiles(); ++i)
    if (const dtMeshTile* t = m.getTile(i); t && t->header && t->dataSize > 0) ++h.tiles;

  // In the same folder, so the rename does not cross file systems. The process id keeps two
  // running games from writing to one temporary file.
  const auto temporary = file.string() + ".tmp-" + std::to_string(::getpid());
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    for (int i = 0; i < m.getMaxTiles(); ++i) {
      const dtMeshTile* t = m.getTile(i);
      if (!t || !t->header || t->dataSize <= 0) continue;
      const auto tile_size = std::uint32_t(t->dataSize);
      out.write(reinterpret_cast<const char*>(&tile_size), sizeof tile_size);
      out.write(reinterpret_cast<const char*>(t->data), t->dataSize);
    }
    if (!out.flush()) {
      error = "cannot be written";
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    error = "cannot be written: " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  // Older meshes of the same scene are of no further use.
  const std::string prefix = file.filename().string().substr(0, file.filename().string().size() - 16 - 8);
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    // 16 hash digits and the 8 characters of ".navmesh" must follow the prefix exactly. So saving
    // "Level" leaves "Level-2-<hash>.navmesh" alone: it starts with "Level-" but is two characters
    // too long.
    if (entry.path() != file && name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 16 + 8 &&
        entry.path().extension() == ".navmesh")
      std::filesystem::remove(entry.path(), ec);
  }
  return true;
}

}  // namespace engine::nav_internal
