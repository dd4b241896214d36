#include "engine/install/asset_folder.h"

#include <cstdlib>
#include <system_error>

namespace engine {

namespace {

std::filesystem::path running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace

std::filesystem::path installed_asset_folder(const std::filesystem::path& executable) {
  return (executable.parent_path() / IRONCOG_INSTALLED_ASSETS_FROM_BIN).lexically_normal();
}

std::filesystem::path default_asset_folder() {
  if (const char* env = std::getenv("IRONCOG_ASSETS"); env && *env) return env;
  // The binary does not move while it runs: its tree is looked for once (a link read and a
  // look at the disk, which every new engine would otherwise pay).
  static const std::filesystem::path found = [] {
    if (auto exe = running_executable(); !exe.empty()) {
      std::error_code ec;
      auto installed = installed_asset_folder(exe);
      if (std::filesystem::is_directory(installed, ec)) return installed;
    }
#ifdef IRONCOG_ASSET_DIR
    return std::filesystem::path(IRONCOG_ASSET_DIR);
#else
    return std::filesystem::path("assets");
#endif
  }();
  return found;
}

}  // namespace engine
